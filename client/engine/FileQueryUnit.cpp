// The quick changed-file test.

#include "client/engine/FileQueryUnit.h"

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/foundation/MemoryStore.h"

namespace qst {

CFileChangeAnswer RunFileChangeQuery(const CEngineCore& core, const CFileChangeQuery& query) {
    CFileChangeAnswer answer;
    CServerFileInfoArray info(1);
    info[0].path = query.serverPath;
    info[0].secondRequestFlag = true;
    info[0].version = query.version;
    answer.status = core.Requests().GetFilesInfo(info, static_cast<int>(query.endOfLine),
                                                 answer.cancelled, answer.message, false);
    answer.status = CanceledOr(answer.status, answer.cancelled, answer.message);
    Digest local{};
    if (answer.status == kStatusSuccess) {
        // A local file that cannot be read is no answer to the question: its failure is the
        // query's.
        answer.status = GetLocalChecksum(query.localPath, local, answer.message);
    }
    if (answer.status != kStatusSuccess) {
        core.FinishProgress();
        core.ReportStatus({}, "Checking in files ... : " + answer.message, kLineFailure);
        return answer;
    }
    answer.sameAsServer = local == info[0].digest;
    TryStoreDiscardFile(query.localPath);
    return answer;
}

}  // namespace qst
