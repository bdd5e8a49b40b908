// The engine's requests as the client session sends them: each call goes to the session's
// wrapper of the same request unchanged.

#include "client/engine/EngineInterfaces.h"
#include "client/net/ClientSession.h"

namespace qst {

// No copy is kept here, so the answer is whatever the session holds at the moment of the call.
bool CSessionRequests::HasServerExtension() const {
    return m_session.GetServerExtension();
}

// The status is the return value, while cancelled and message are the caller's own variables,
// handed down by reference. A caller therefore has to look at the flag as well as the status, as
// the connect and login entries do.
int CSessionRequests::ListSubItems(const std::string& projectPath, bool recursive,
                                   CSubItemInfoArray& items, bool& cancelled,
                                   std::string& message) {
    return m_session.ListSubItems(projectPath, recursive, items, cancelled, message);
}

// The two depths are neighbouring ints, projects first and files second. Swapping them would still
// compile, so keep the order when changing either signature.
int CSessionRequests::GetProjectTree(const std::string& projectPath, int subProjectDepth,
                                     int fileDepth, CServerItemInfoArray& items, bool& cancelled,
                                     std::string& message) {
    return m_session.GetProjectTree(projectPath, subProjectDepth, fileDepth, items, cancelled,
                                    message);
}

// There is no path argument: the entries of items say which files are meant, and the same array is
// handed down by reference for the answer. The extended switch stands last, after message.
int CSessionRequests::GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                                   std::string& message, bool extended) {
    return m_session.GetFilesInfo(items, endOfLine, cancelled, message, extended);
}

// The array goes down by reference, so what the session writes into its entries reaches the caller
// whatever the return value is. Callers that cache new projects need the outcome of each project,
// not just the overall status.
int CSessionRequests::CreateProject(COperationResultItemArray& items, const std::string& comment,
                                    bool& cancelled, std::string& message) {
    return m_session.CreateProject(items, comment, cancelled, message);
}

// With destroyPermanently false, deleted copies remain on the server, and these are what Recover
// and Purge work on later.
int CSessionRequests::Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                             std::string& message) {
    return m_session.Delete(items, destroyPermanently, cancelled, message);
}

int CSessionRequests::GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                         CServerItemInfoArray& items, bool& cancelled,
                                         std::string& message) {
    return m_session.GetCheckedOutItems(projectPath, includeSubProjects, items, cancelled, message);
}

// Both lists are string vectors, projects first and folders second, so the compiler would not
// notice a swap.
int CSessionRequests::GetWebProjects(std::vector<std::string>& projects,
                                     std::vector<std::string>& folders, bool& cancelled,
                                     std::string& message) {
    return m_session.GetWebProjects(projects, folders, cancelled, message);
}

// ---- Requests of the operations that change the server ----------------------------------

int CSessionRequests::GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                          bool& cancelled, std::string& message) {
    // endOfLine and fileTimeMode are both ints and travel side by side in this order here, in
    // CheckOutFiles, GetFileVersion and GetFileByDate.
    return m_session.GetFileWithProgress(items, endOfLine, fileTimeMode, cancelled, message);
}

int CSessionRequests::GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                                     std::string& message) {
    return m_session.GetFilesStatus(items, cancelled, message);
}

int CSessionRequests::CheckOutFiles(std::vector<CCheckOutFileItem>& items,
                                    const std::string& comment, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message) {
    return m_session.CheckOutFiles(items, comment, endOfLine, fileTimeMode, cancelled, message);
}

// requestDone is a third outcome beside the status and cancelled, also found in CheckInFiles and
// AddFiles. It is passed by reference and not interpreted here, so the caller has to weigh the
// three together.
int CSessionRequests::UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                                   bool& cancelled, std::string& message) {
    return m_session.UndoCheckOut(items, requestDone, cancelled, message);
}

int CSessionRequests::CheckInFiles(std::vector<CCheckInFileItem>& items, int endOfLine,
                                   bool keepCheckedOut, const std::string& comment,
                                   bool& requestDone, bool& cancelled, std::string& message) {
    // The one argument that changes its type on the way: the bool becomes 1 for true and 0 for
    // false. Note also that comment follows endOfLine here, while CheckOutFiles and AddFiles put
    // comment first.
    return m_session.CheckInFiles(items, endOfLine, keepCheckedOut ? 1 : 0, comment, requestDone,
                                  cancelled, message);
}

int CSessionRequests::CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                      std::string& message) {
    return m_session.CheckItemsExist(items, cancelled, message);
}

// Takes the same array type as Delete but no destroy switch, because it acts on items that are
// already deleted and always removes them for good.
int CSessionRequests::Purge(CItemResultArray& items, bool& cancelled, std::string& message) {
    return m_session.Purge(items, cancelled, message);
}

// Works on its own entry type, while Delete and Purge share CItemResultArray, so a caller builds a
// separate list to bring back what it deleted.
int CSessionRequests::Recover(CRecoverItemArray& items, bool& cancelled, std::string& message) {
    return m_session.Recover(items, cancelled, message);
}

int CSessionRequests::AddFiles(std::vector<CAddFileItem>& items, const std::string& comment,
                               int endOfLine, bool& requestDone, bool& cancelled,
                               std::string& message) {
    // The add request carries the comment in its first text and the end-of-line mode in
    // its option word.
    return m_session.AddFiles(items, comment, endOfLine, requestDone, cancelled, message);
}

// ---- Requests of the gets and differences -------------------------------------------------

int CSessionRequests::ListFilesAtVersion(const std::string& projectPath, int version,
                                         bool recursive, CProjectVersionItemArray& items,
                                         int endOfLine, bool& cancelled, std::string& message) {
    // version is an int and recursive a bool, and each converts silently to the other. Swapping 5
    // and false would compile and ask for version 0 with recursive true.
    return m_session.ListFilesAtVersion(projectPath, version, recursive, items, endOfLine,
                                        cancelled, message);
}

int CSessionRequests::ListFilesAtDate(const std::string& projectPath,
                                      const platform::COleDateTime& date, bool recursive,
                                      CProjectVersionItemArray& items, int endOfLine,
                                      bool& cancelled, std::string& message) {
    // The date is a const reference and so pure input, unlike the date of Pin, Unpin, Branch and
    // Label, which the session may write to.
    return m_session.ListFilesAtDate(projectPath, date, recursive, items, endOfLine, cancelled,
                                     message);
}

int CSessionRequests::GetFileVersion(const std::string& path, int version, bool recursive,
                                     CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                     bool& cancelled, std::string& message) {
    // Uses the CGetFileItemArray of GetFileWithProgress, not the CProjectVersionItemArray that
    // ListFilesAtVersion fills, so the two results are not interchangeable.
    return m_session.GetFileVersion(path, version, recursive, items, endOfLine, fileTimeMode,
                                    cancelled, message);
}

int CSessionRequests::GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                                    bool recursive, CGetFileItemArray& items, int endOfLine,
                                    int fileTimeMode, bool& cancelled, std::string& message) {
    // Differs from GetFileVersion only in having a date where that one has a version; a new
    // argument in one probably belongs in the other too.
    return m_session.GetFileByDate(path, date, recursive, items, endOfLine, fileTimeMode, cancelled,
                                   message);
}

// Both inputs are strings, so their order, existing item first and new name second, is all that
// tells them apart.
int CSessionRequests::Rename(const std::string& itemPath, const std::string& newName,
                             bool& cancelled, std::string& message) {
    return m_session.Rename(itemPath, newName, cancelled, message);
}

int CSessionRequests::Share(const std::string& itemPath, const std::string& targetProject,
                            bool branchAfterShare, const std::string& comment, bool& cancelled,
                            std::string& message) {
    // The flag stands between strings, and a string literal converts to bool: a literal passed in
    // its place would compile and count as true.
    return m_session.Share(itemPath, targetProject, branchAfterShare, comment, cancelled, message);
}

int CSessionRequests::ShareProject(const std::string& sourceProject,
                                   const std::string& targetProject, bool flag1, bool flag2,
                                   const std::string& comment, bool& cancelled,
                                   std::string& message) {
    // flag1 and flag2 go down in the order they came and are not interpreted here; what each one
    // switches is up to the session's request.
    return m_session.ShareProject(sourceProject, targetProject, flag1, flag2, comment, cancelled,
                                  message);
}

int CSessionRequests::Pin(const std::string& itemPath, int version, platform::COleDateTime& date,
                          bool& cancelled, std::string& message) {
    // version is input by value, while date is a non-const reference through which the session can
    // hand a time back.
    return m_session.Pin(itemPath, version, date, cancelled, message);
}

int CSessionRequests::Unpin(const std::string& itemPath, platform::COleDateTime& date, int& value,
                            bool& cancelled, std::string& message) {
    // Has no version to pass in; instead value is an int reference beside date, so both can come
    // back changed.
    return m_session.Unpin(itemPath, date, value, cancelled, message);
}

int CSessionRequests::Branch(const std::string& itemPath, const std::string& comment,
                             platform::COleDateTime& date, int& value, bool& cancelled,
                             std::string& message) {
    // Hands back date and value as Unpin does, but with comment as an extra input before them.
    return m_session.Branch(itemPath, comment, date, value, cancelled, message);
}

int CSessionRequests::Move(const std::string& itemPath, const std::string& newParent,
                           bool& cancelled, std::string& message) {
    // Has the same shape as Rename, yet the second string is the new parent rather than a new
    // name.
    return m_session.Move(itemPath, newParent, cancelled, message);
}

int CSessionRequests::Label(const std::string& itemPath, const std::string& label,
                            const std::string& comment, platform::COleDateTime& date,
                            bool& cancelled, std::string& message) {
    // label and comment are neighbouring strings, label first; mixing them up would compile and
    // store each text as the other.
    return m_session.Label(itemPath, label, comment, date, cancelled, message);
}

int CSessionRequests::ShareProjectByVersion(const std::string& sourceProject,
                                            const std::string& targetProject, bool byVersion,
                                            int version, const platform::COleDateTime& date,
                                            bool branchAfterShare, bool recursive,
                                            const std::string& comment, bool& cancelled,
                                            std::string& message) {
    // Both version and date are always sent down, with byVersion beside them to tell which
    // applies, so a caller sharing by version 7 still has to supply a date object.
    // branchAfterShare and recursive are neighbouring bools whose order matters.
    return m_session.ShareProjectByVersion(sourceProject, targetProject, byVersion, version, date,
                                           branchAfterShare, recursive, comment, cancelled,
                                           message);
}

int CSessionRequests::GetFileProperties(const std::string& filePath, CFileProperties& properties,
                                        bool& cancelled, std::string& message) {
    // Fills one CFileProperties for one path, where GetFilesInfo takes an array, so several files
    // need a call each.
    return m_session.GetFileProperties(filePath, properties, cancelled, message);
}

}  // namespace qst
