// The engines' requests as the client session sends them: each call goes to the session's
// wrapper of the same request unchanged.

#include "client/engine/EngineInterfaces.h"
#include "client/net/ClientSession.h"

namespace qst {

bool CSessionRequests::HasServerExtension() const {
    return m_session.GetServerExtension();
}

int CSessionRequests::ListSubItems(const std::string& projectPath, bool recursive,
                                   CSubItemInfoArray& items, bool& cancelled,
                                   std::string& message) {
    return m_session.ListSubItems(projectPath, recursive, items, cancelled, message);
}

int CSessionRequests::GetProjectTree(const std::string& projectPath, int subProjectDepth,
                                     int fileDepth, CServerItemInfoArray& items, bool& cancelled,
                                     std::string& message) {
    return m_session.GetProjectTree(projectPath, subProjectDepth, fileDepth, items, cancelled,
                                    message);
}

int CSessionRequests::GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                                   std::string& message, bool extended) {
    return m_session.GetFilesInfo(items, endOfLine, cancelled, message, extended);
}

int CSessionRequests::CreateProject(COperationResultItemArray& items, const std::string& comment,
                                    bool& cancelled, std::string& message) {
    return m_session.CreateProject(items, comment, cancelled, message);
}

int CSessionRequests::Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                             std::string& message) {
    return m_session.Delete(items, destroyPermanently, cancelled, message);
}

}  // namespace qst
