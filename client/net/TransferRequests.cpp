// The requests of the transfer connections: the attach message (96), getting a package
// (65) and delivering one (64).
//
// 65: code, compression, delta, login id, count, then per member its index and server
//     name; the server sends the package file as one file body in the form the two flags
//     ask for, then one reply holding one date per member (no status, no text).
// 64: code, compression, delta, login id, count, then per member its index, its size and
//     its last-write time (server time); the client sends the package file as one file
//     body, and the server replies with a boolean and a text per member.
// Neither reply is framed by the status and message that open the main connection's.

#include <random>

#include "client/net/FileTransfer.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"
#include "client/net/SocketChannel.h"

namespace qst {
namespace {

// The attach message's filler words: any value from 0 to 32767; nothing depends on them.
std::int32_t Filler() {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<std::int32_t>(0, 32767)(generator);
}

int CompressionMode(const PackageRequest& request) {
    return request.compression ? kCompressionZipped : 0;
}

}  // namespace

RequestResult CServerRequest::AttachTransfer(std::int32_t loginId, const UserKey& userKey) {
    Begin(kCommandAttachTransfer);
    Put(m_send->PutInt32(Filler()));
    Put(m_send->PutInt32(loginId));
    // The key's halves go in swapped order.
    Put(m_send->PutBytes(userKey.data() + kUserKeySize / 2, kUserKeySize / 2));
    Put(m_send->PutBytes(userKey.data(), kUserKeySize / 2));
    Put(m_send->PutInt32(Filler()));
    RequestResult result;
    SendRequest(result, false);
    return result;
}

RequestResult CServerRequest::GetPackage(GetPackageRequest& request) {
    request.times.clear();
    request.failedAt = PackageStage::request;
    Begin(kCommandGetPackage);
    Put(m_send->PutBool(request.compression));
    Put(m_send->PutBool(request.delta));
    Put(m_send->PutInt32(request.loginId));
    Put(m_send->PutInt32(static_cast<std::int32_t>(request.members.size())));
    for (const GetPackageRequest::Member& member : request.members) {
        Put(m_send->PutInt32(member.index));
        Put(m_send->PutString(member.serverName));
    }
    RequestResult result;
    if (!SendRequest(result, true)) {
        return result;
    }

    request.failedAt = PackageStage::body;
    CFileTransfer transfer;
    transfer.SetProgressSink(request.progress);
    transfer.SetAnnouncedSize(request.announcedSize);
    result.status = transfer.Receive(request.packagePath, *m_socket, *m_receive, *m_send,
                                     request.tempFolder, result.message, CompressionMode(request),
                                     request.delta, request.deltaBase);
    if (result.status != kStatusSuccess) {
        return result;
    }

    request.failedAt = PackageStage::reply;
    if (!ReceiveReply(result)) {
        return result;
    }
    // A reply shorter than its dates throws; the stage says where.
    for (std::size_t i = 0; i < request.members.size(); ++i) {
        request.times.push_back(m_receive->GetDate());
    }
    request.failedAt = PackageStage::none;
    return {kStatusSuccess, kTextCompleted};
}

RequestResult CServerRequest::DeliverPackage(DeliverPackageRequest& request) {
    request.outcomes.clear();
    request.failedAt = PackageStage::request;
    Begin(kCommandDeliverPackage);
    Put(m_send->PutBool(request.compression));
    Put(m_send->PutBool(request.delta));
    Put(m_send->PutInt32(request.loginId));
    Put(m_send->PutInt32(static_cast<std::int32_t>(request.members.size())));
    for (const DeliverPackageRequest::Member& member : request.members) {
        Put(m_send->PutInt32(member.index));
        Put(m_send->PutInt32(static_cast<std::int32_t>(member.size)));
        Put(m_send->PutDate(member.time));
    }
    RequestResult result;
    if (!SendRequest(result, true)) {
        return result;
    }

    request.failedAt = PackageStage::body;
    CFileTransfer transfer;
    transfer.SetProgressSink(request.progress);
    result.status =
        transfer.Send(request.packagePath, *m_socket, *m_receive, *m_send, request.tempFolder,
                      result.message, CompressionMode(request), request.delta);
    if (result.status != kStatusSuccess) {
        return result;
    }

    request.failedAt = PackageStage::reply;
    if (!ReceiveReply(result)) {
        return result;
    }
    for (std::size_t i = 0; i < request.members.size(); ++i) {
        DeliverPackageRequest::Outcome outcome;
        outcome.accepted = m_receive->GetBool();
        outcome.text = m_receive->GetString();
        request.outcomes.push_back(std::move(outcome));
    }
    request.failedAt = PackageStage::none;
    return {kStatusSuccess, kTextCompleted};
}

}  // namespace qst
