#pragma once

// One file body between client and server on a connection that is already logged in:
// plain, zipped (a one-entry archive), or as a delta against the copy the other end holds.
//
// A body on the wire: the first message holds the size (int32, read as unsigned) and the
// first min(size, 65532) bytes, so that it fills 65536 body bytes; every further message
// holds the next min(left, 65536) bytes; an empty file is one message holding the size 0.
// Body messages never use message compression. Sizes are 32 bits: a file of 4 GiB or more
// is refused before anything is sent.
//
// The delta exchanges are symmetric: the end with the base offers it (a boolean), sends
// its signature, takes the delta information, rebuilds, and answers two booleans (matched,
// once more). Once more starts the exchange again; neither means the whole body follows.
// The end with the base asks for at most three rounds; the end with the new version goes
// along with at most three as well and then gives up with an error rather than loop.
//
// What arrives is bounded by the size announced for it (the package's members together):
// a plain body that says it is larger, an archive that declares or inflates to more, or a
// delta that rebuilds to more fails before the surplus is written or held in memory.
//
// What arrives never lands half-written: every form writes a temporary file and moves it
// over the target only when it is complete (and, for a delta, its digest matches), so a
// failed or cancelled transfer leaves the old target as it was and no partial file behind.

#include <cstdint>
#include <string>

#include "client/net/RequestRecords.h"

namespace qst {

class CMessageBuffer;
class CSocketChannel;
class CFileTransfer;

// ---- Wire numbers of a file body --------------------------------------------------------

inline constexpr std::size_t kBodyPiece = 65536;
// The first message also carries the 4-byte size.
inline constexpr std::size_t kFirstBodyPiece = kBodyPiece - 4;
// The largest body a 32-bit size can announce.
inline constexpr std::uint64_t kLargestBody = 0xFFFFFFFF;
// Rounds of one delta exchange before the whole body is taken (receiving) or the transfer
// is given up (sending).
inline constexpr int kDeltaRounds = 3;
// Compression mode 1 means zipped; anything else plain.
inline constexpr int kCompressionZipped = 1;

// Temporary-file purpose tags.
inline constexpr char kTagZipReceive[] = "ziprecv";
inline constexpr char kTagUnzippedReceive[] = "recvUnzipped";
inline constexpr char kTagZipSend[] = "sendzip";
inline constexpr char kTagDigest[] = "digest";
inline constexpr char kTagDeltaInfo[] = "deltainfo";
inline constexpr char kTagReconstruct[] = "reconstuct";
inline constexpr char kTagDigestSend[] = "digestsend";
inline constexpr char kTagDeltaInfoSend[] = "deltainfosend";
inline constexpr char kTagPlainReceive[] = "recvplain";

inline constexpr char kTextFileReceived[] = "File received successfully";
inline constexpr char kTextFileSent[] = "File sent successfully";
inline constexpr char kTextDeltaFileSent[] = "File %s sent successfully";
inline constexpr char kTextErrorReceiving[] = "Error receiving file";
inline constexpr char kTextErrorSending[] = "Error sending file";
inline constexpr char kTextBodyOutOfMemory[] = "Out of memory";
inline constexpr char kTextDiskFull[] = "Out of disk space while receiving file";
inline constexpr char kTextSendMissing[] = "File %s does not exist when sending file";
inline constexpr char kTextNoDigestInformation[] = "Error receiving file digest information";

// A body that says it holds more than was announced for it: its size and the announced one.
std::string BodyTooLargeText(std::uint64_t size, std::uint64_t announced);

// Maps the steps of a transfer onto one percentage: an outer range (0..100 at first) and,
// inside it, an inner range (0..0 at first); SetPos(step) places step percent of the inner
// range inside the outer one and reports it through OnProgress.
class CProgressRange {
public:
    CProgressRange() = default;
    virtual ~CProgressRange() = default;

    virtual void OnProgress(int /*value*/) {}

    void SetOuterRange(int low, int high);
    void SetInnerRange(int low, int high);
    // The outer range, with the inner one back to 0..100.
    void StoreRange(int low, int high);
    void SetPos(int step);

private:
    int m_outerLow = 0;
    int m_outerHigh = 100;
    int m_innerLow = 0;
    int m_innerHigh = 0;
};

// Streams a local file into body messages and body messages into a local file. The target
// of a receive is written in place: callers give it a temporary path. A failed receive
// deletes what it wrote.
class CDiskTransfer {
public:
    virtual ~CDiskTransfer() = default;

    // The most bytes a received body may say it holds; a larger one fails with 12008
    // before anything is written. The largest 32-bit size unless set.
    void SetLargestBody(std::uint64_t bytes) { m_largestBody = bytes; }

    [[nodiscard]] virtual int ReceiveToDisk(const std::string& targetPath, CSocketChannel& socket,
                                            CMessageBuffer& receiveBuffer, std::string& text);
    [[nodiscard]] virtual int SendFromDisk(const std::string& sourcePath, CSocketChannel& socket,
                                           CMessageBuffer& sendBuffer, std::string& text);
    virtual void OnProgress(int /*percent*/) {}

private:
    std::uint64_t m_largestBody = kLargestBody;
};

class CFileTransfer : public CProgressRange {
public:
    // Receives every reported value; null for none.
    void SetProgressSink(ITransferProgressSink* sink) { m_sink = sink; }
    // The size announced for what Receive takes: a body that holds, expands or rebuilds to
    // more fails. The largest 32-bit size unless set.
    void SetAnnouncedSize(std::uint64_t bytes) { m_announced = bytes; }
    void OnProgress(int value) override;

    // Receives one body into targetPath: as a delta against basePath when useDelta is set,
    // else zipped for compression mode 1, else plain. Returns the status; text is set.
    [[nodiscard]] int Receive(const std::string& targetPath, CSocketChannel& socket,
                              CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                              const std::string& tempFolder, std::string& text, int compressionMode,
                              bool useDelta, const std::string& basePath);
    // Sends one body from sourcePath in the same three forms (a delta against the server's
    // copy). A file of 4 GiB or more is refused before anything is sent.
    [[nodiscard]] int Send(const std::string& sourcePath, CSocketChannel& socket,
                           CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                           const std::string& tempFolder, std::string& text, int compressionMode,
                           bool useDelta);

    // largest: the most bytes the body may hold, expanded.
    [[nodiscard]] int ReceivePlain(const std::string& targetPath, CSocketChannel& socket,
                                   CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                   std::string& text, std::uint64_t largest = kLargestBody);
    [[nodiscard]] int SendPlain(const std::string& sourcePath, CSocketChannel& socket,
                                CMessageBuffer& sendBuffer, std::string& text);
    [[nodiscard]] int ReceiveZipped(const std::string& targetPath, CSocketChannel& socket,
                                    CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                    std::string& text, std::uint64_t largest = kLargestBody);
    [[nodiscard]] int SendZipped(const std::string& sourcePath, CSocketChannel& socket,
                                 CMessageBuffer& sendBuffer, const std::string& tempFolder,
                                 std::string& text);
    [[nodiscard]] int ReceiveDelta(const std::string& basePath, const std::string& targetPath,
                                   CSocketChannel& socket, CMessageBuffer& receiveBuffer,
                                   CMessageBuffer& sendBuffer, const std::string& tempFolder,
                                   std::string& text, int compressionMode, int attempt = 1);
    [[nodiscard]] int SendDelta(const std::string& sourcePath, CSocketChannel& socket,
                                CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                                const std::string& tempFolder, std::string& text,
                                int compressionMode);

    // "<folder>/~_~_~_<tag>qstFT<ddHHMMSS><pid><thread id>Q2S3T~_.tmp"; an empty folder
    // means the process's private temporary folder.
    static std::string MakeTempName(const std::string& tempFolder, const std::string& tag);

private:
    // The whole body in the form the compression mode asks for.
    [[nodiscard]] int ReceiveWhole(const std::string& targetPath, CSocketChannel& socket,
                                   CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                   std::string& text, int compressionMode, std::uint64_t largest);
    [[nodiscard]] int SendWhole(const std::string& sourcePath, CSocketChannel& socket,
                                CMessageBuffer& sendBuffer, const std::string& tempFolder,
                                std::string& text, int compressionMode);

    ITransferProgressSink* m_sink = nullptr;
    std::uint64_t m_announced = kLargestBody;
};

// The folder temporary files go to: the given one, or the process's private folder.
std::string TransferTempFolder(const std::string& tempFolder);

// "<folder>/~_~_~_<tag><infix><ddHHMMSS><pid><thread id>Q2S3T~_.tmp".
std::string MakeTaggedTempName(const std::string& tempFolder, const std::string& tag,
                               const char* infix);

}  // namespace qst
