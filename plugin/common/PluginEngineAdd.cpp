// The plug-in engine's add entries: the entry frame around the add unit.

#include "client/engine/AddUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// The slots' type codes and store-latest flags, which go to the server as they are.
std::vector<AddedFileType> FileTypesOf(const std::vector<std::int32_t>& codes) {
    std::vector<AddedFileType> types;
    for (const std::int32_t code : codes) {
        types.push_back(static_cast<AddedFileType>(code));
    }
    return types;
}
std::vector<KeptVersions> KeptVersionsOf(const std::vector<std::int32_t>& flags) {
    std::vector<KeptVersions> kept;
    for (const std::int32_t flag : flags) {
        kept.push_back(static_cast<KeptVersions>(flag));
    }
    return kept;
}

}  // namespace

int CQSTPluginEngine::AddFiles(const std::vector<std::string>& localPaths,
                               const std::vector<std::string>& serverPaths,
                               const std::vector<std::int32_t>& typeCodes, bool makeReadOnly,
                               int storeLatestOnly, EndOfLine endOfLine, Answer deletedCopyAnswer,
                               const std::string& comment, bool& cancelled, std::string& message,
                               COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CAddFilesOptions options;
    options.localPaths = localPaths;
    options.serverPaths = serverPaths;
    options.fileTypes = FileTypesOf(typeCodes);
    options.makeReadOnly = makeReadOnly;
    options.keptVersions = static_cast<KeptVersions>(storeLatestOnly);
    options.endOfLine = endOfLine;
    options.deletedCopy = deletedCopyAnswer;
    options.comment = comment;
    return TakeResult(RunAddFiles(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::AddFilesWithFlags(
    const std::vector<std::string>& localPaths, const std::vector<std::string>& serverPaths,
    const std::vector<std::int32_t>& typeCodes, const std::vector<std::int32_t>& storeLatestFlags,
    bool makeReadOnly, EndOfLine endOfLine, Answer deletedCopyAnswer, const std::string& comment,
    bool& cancelled, std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CAddFilesOptions options;
    options.localPaths = localPaths;
    options.serverPaths = serverPaths;
    options.fileTypes = FileTypesOf(typeCodes);
    options.keptVersionsEach = KeptVersionsOf(storeLatestFlags);
    options.makeReadOnly = makeReadOnly;
    options.endOfLine = endOfLine;
    options.deletedCopy = deletedCopyAnswer;
    options.comment = comment;
    return TakeResult(RunAddFiles(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::AddFolder(const std::string& parentProject, const std::string& localFolder,
                                const std::string& comment, bool recursive, int storeLatestOnly,
                                bool makeReadOnly, EndOfLine endOfLine, std::int32_t typeCode,
                                bool& cancelled, std::string& message,
                                COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CAddFolderOptions options;
    options.parentProject = parentProject;
    options.localFolder = localFolder;
    options.recursive = recursive;
    options.makeReadOnly = makeReadOnly;
    options.keptVersions = static_cast<KeptVersions>(storeLatestOnly);
    options.endOfLine = endOfLine;
    options.fileType = static_cast<AddedFileType>(typeCode);
    options.deletedCopy = Answer::ask;
    options.comment = comment;
    return TakeResult(RunAddFolder(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::GetFilesCommonInfo(const std::vector<std::string>& localPaths,
                                         const std::vector<std::string>& serverPaths,
                                         EndOfLine endOfLine, std::vector<std::int32_t>& sameFlags,
                                         bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CCommonInfoOptions options;
    options.localPaths = localPaths;
    options.serverPaths = serverPaths;
    options.endOfLine = endOfLine;
    const CCommonInfoResult result = RunCommonInfo(Core(), options);
    if (result.status == kStatusSuccess) {
        sameFlags.assign(result.sameAsServer.begin(), result.sameAsServer.end());
    }
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

}  // namespace qst
