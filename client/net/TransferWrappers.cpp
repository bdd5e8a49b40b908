// The plain session wrapper of the file transfer requests: undo check-out (43). The other
// transfer commands have drivers of their own (GetFileDrivers.cpp, CheckInDrivers.cpp).
//
// It hands out one result whatever the status: whether the request reached the server,
// since the server may have undone the check-outs even when its reply was lost.

#include "client/net/ClientSession.h"

namespace qst {

int CQSTClientSession::UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                                    bool& cancelled, std::string& message) {
    if (items.empty()) {
        return kStatusGeneralError;
    }
    UndoCheckOutRequest request;
    request.items = items;
    const int status = ExecuteRequest(request, cancelled, message);
    requestDone = request.requestDone;
    if (status == kStatusSuccess) {
        for (CUndoCheckOutItem& item : request.items) {
            item.date = ToLocalTime(item.date);
            item.date.SetStatus(platform::COleDateTime::valid);
        }
        items = std::move(request.items);
    }
    return status;
}

}  // namespace qst
