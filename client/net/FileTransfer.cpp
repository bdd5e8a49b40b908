/*
 * Sends and receives file bodies over a socket, whole or as a delta exchange, each plain or
 * zipped. A whole body is a run of messages: the first carries a 32-bit size and the first piece,
 * later ones a piece each. CFileTransfer's Receive and Send pick the form; CDiskTransfer moves
 * plain bodies and CArrivingBody feeds a zipped one to the expander as it arrives. In a delta
 * exchange the two ends run matching step loops (offer, signature, delta, verdict, perhaps a whole
 * body), so a message changed in one loop must change in the other. Received data is built under
 * temporary names before it replaces the target.
 */
#include "client/net/FileTransfer.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ZipFile.h"
#include "client/net/DeltaTransfer.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"
#include "client/net/StoreFileScope.h"
#include "platform/TempFolder.h"

namespace qst {
namespace {

// Used where a finished temporary file takes the target's name, which is the last step of a plain
// or zipped receive.
constexpr unsigned kMoveOver = kMoveReplaceExisting | kMoveCopyAllowed;
// The size of the writes a large body is gathered into.
constexpr std::size_t kStagedWrite = std::size_t{1} << 20;

// Only the first %s is replaced, and by plain text substitution rather than by a formatting call,
// so a percent sign inside the path is copied as it stands. A format without %s comes back
// unchanged.
std::string WithPath(const char* format, const std::string& path) {
    std::string text = format;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, path);
    }
    return text;
}

std::string TooLargeText(const std::string& path) {
    return "The file " + path +
           " is 4 GB or larger; file bodies carry 32-bit sizes, so it cannot be sent.";
}

}  // namespace

std::string BodyTooLargeText(std::uint64_t size, std::uint64_t announced) {
    return "Malformed file body: it holds " + std::to_string(size) + " bytes, more than the " +
           std::to_string(announced) + " bytes announced for it.";
}

namespace {

// An exception that carries no text gets a general one, so the caller does not report status 12008
// with an empty explanation.
std::string MalformedText(const CCancelableSocketBufferException& e) {
    return e.GetMessage().empty() ? "Malformed file body: a message is shorter than its fields."
                                  : e.GetMessage();
}

// The status and text of what a file step threw; called in its catch (...). A failure of
// the store or the archive keeps its own code and text; anything else is 11101 with the
// direction's text.
int StepFailure(std::string& text, const char* otherText) {
    // The bare throw raises the exception being handled once more, so that its type can be sorted
    // out here instead of in every catch block. With no exception being handled it would end the
    // program, which is why this is called only from inside a catch.
    try {
        throw;
    } catch (const CQSTException& e) {
        text = e.GetMessage();
        return e.GetCode();
    } catch (...) {
        text = otherText;
        return kStatusFileTransferFailed;
    }
}

// The same for a step that also reads messages: a malformed one is 12008.
int ExchangeFailure(std::string& text, const char* otherText) {
    // The malformed-message type has to be picked out before StepFailure sees it. StepFailure
    // would otherwise report it as a file failure instead of 12008.
    try {
        throw;
    } catch (const CCancelableSocketBufferException& e) {
        text = MalformedText(e);
        return kStatusThreadOrBufferError;
    } catch (...) {
        // Still inside a handler, so StepFailure's own bare throw finds the same exception again.
        return StepFailure(text, otherText);
    }
}

// An empty body counts as complete, which also avoids a division by zero. The product is taken in
// 64 bits, so a 32-bit body size times 100 cannot overflow; the division truncates, so 2 of 3
// bytes give 66.
int Percent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

// Free bytes on the file system of a path's folder; false when that cannot be told.
bool FreeSpaceOf(const std::string& path, std::uint64_t& bytes) {
    // The folder is asked because the file itself may not exist yet. "dir/f" gives "dir", "/f"
    // gives "/" and a bare "f" gives ".".
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0) {
        return false;
    }
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. The cast
    // comes first so that the product is formed in 64 bits.
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

// The forms of CDiskTransfer that CFileTransfer runs: percentages land in its ranges.
class CForwardingDiskTransfer : public CDiskTransfer {
public:
    // Keeps a reference only, so the owner must outlive this object; it is made on the stack
    // inside the owner's methods.
    explicit CForwardingDiskTransfer(CFileTransfer& owner) : m_owner(owner) {}
    // The percentage of one body goes through SetPos, not OnProgress, so that the owner's current
    // outer and inner ranges scale it.
    void OnProgress(int percent) override { m_owner.SetPos(percent); }

private:
    CFileTransfer& m_owner;
};

// Temporary files of one operation, deleted on every way out.
class CTemporaryFiles {
public:
    CTemporaryFiles() = default;
    // Every recorded name is tried, including those already deleted early or moved to the target.
    ~CTemporaryFiles() {
        for (const std::string& path : m_paths) {
            Delete(path);
        }
    }
    // A copy would hold the same names and delete the files while the original still uses them.
    CTemporaryFiles(const CTemporaryFiles&) = delete;
    CTemporaryFiles& operator=(const CTemporaryFiles&) = delete;

    // The name is recorded before any file exists under it, so a file left half written by a
    // failure is deleted too. It is returned by value, so a later Add that moves the list's
    // storage does not affect it.
    std::string Add(const std::string& folder, const char* tag) {
        m_paths.push_back(CFileTransfer::MakeTempName(folder, tag));
        return m_paths.back();
    }
    static void Delete(const std::string& path) { TryStoreDeleteFile(path); }

private:
    std::vector<std::string> m_paths;
};

// The connection failed while a body was arriving: its status, whose text the socket
// gives.
struct CBodyConnectionFailure {
    // Not derived from CQSTException, so it needs a catch of its own: the general handlers would
    // report it as 11101 and lose the socket's status.
    int status;
};

// A body read in order as its messages arrive, for the zip expand: the size and first piece
// come with the first message, each further message brings the next piece. Percentages of
// the body received go to the progress range as each piece arrives.
class CArrivingBody final : public IZipArchiveReader {
public:
    CArrivingBody(CProgressRange& progress, CSocketChannel& socket, CMessageBuffer& buffer)
        : m_progress(progress), m_socket(socket), m_buffer(buffer) {}

    // Receives the first message; the socket status. A malformed one throws
    // CCancelableSocketBufferException.
    int Start() {
        m_progress.SetPos(0);
        if (const int status = m_buffer.Receive(m_socket); status != kStatusSuccess) {
            return status;
        }
        // The wire field is a signed int32 that holds an unsigned size. A body of 3,000,000,000
        // bytes arrives as -1,294,967,296 and the cast restores it.
        m_size = static_cast<std::uint32_t>(m_buffer.GetInt32());
        // An empty body has no piece to take. m_received and m_size are then both 0, so Arrived()
        // is true at once and no further message is awaited.
        if (m_size == 0) {
            m_progress.SetPos(100);
            return kStatusSuccess;
        }
        // The first piece follows the size in the same message and has its own limit,
        // kFirstBodyPiece. Both ends must use the same limits, because pieces carry no length of
        // their own.
        TakePiece(std::min<std::size_t>(m_size, kFirstBodyPiece));
        return kStatusSuccess;
    }
    std::uint32_t Size() const { return m_size; }
    // Every message of the body has arrived.
    bool Arrived() const { return m_received >= m_size; }
    // Counts only what Read gave to the expander; bytes taken by Drain or CopyRest are not
    // included.
    std::uint64_t HandedOut() const { return m_handedOut; }

    // Fills the whole request, across as many messages as it takes. A result below count therefore
    // means the end of the body, while a broken connection leaves by exception.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t got = 0;
        while (got < count) {
            if (m_left == 0) {
                if (Arrived()) {
                    break;
                }
                // Reached only when the current piece is used up, because receiving the next
                // message replaces the buffer that m_piece points into.
                NextPiece();
            }
            const std::size_t part = std::min(count - got, m_left);
            std::memcpy(buffer + got, m_piece, part);
            m_piece += part;
            m_left -= part;
            got += part;
        }
        m_handedOut += got;
        return got;
    }

    // Takes the rest of the body off the connection, so that it stays in step.
    void Drain() {
        m_left = 0;
        while (!Arrived()) {
            NextPiece();
            // NextPiece has just made a new piece available; it is dropped unread. The messages
            // still count towards m_received and the progress.
            m_left = 0;
        }
    }

    // Writes the rest of the body to the file, gathered into large writes.
    void CopyRest(CCachedFile& file) {
        // One buffer is reserved up front and reused, since clear() keeps the capacity.
        std::vector<std::uint8_t> staged;
        staged.reserve(kStagedWrite);
        while (true) {
            // Starts with whatever Read left of the current piece, so no byte between the
            // expander's last read and the next message is lost.
            staged.insert(staged.end(), m_piece, m_piece + m_left);
            m_left = 0;
            // Written out as soon as another full piece might not fit, which keeps the vector from
            // growing past its reservation, and once more at the end for the remainder.
            if (staged.size() + kBodyPiece > staged.capacity() || Arrived()) {
                file.Write(staged.data(), staged.size());
                staged.clear();
            }
            if (Arrived()) {
                return;
            }
            NextPiece();
        }
    }

private:
    void NextPiece() {
        // Read has no way to return a socket status, so a failure leaves through the expander as
        // an exception and is turned back into a status by ReceiveZipped.
        const int status = m_buffer.Receive(m_socket);
        if (status != kStatusSuccess) {
            throw CBodyConnectionFailure{status};
        }
        // The last piece is only what remains. The subtraction cannot wrap, because TakePiece
        // never counts more than the remaining bytes.
        TakePiece(
            static_cast<std::size_t>(std::min<std::uint64_t>(m_size - m_received, kBodyPiece)));
    }

    // The message's piece of the body; a message shorter than its piece is malformed.
    void TakePiece(std::size_t count) {
        const std::vector<std::uint8_t>& body = m_buffer.Body();
        const std::size_t at = m_buffer.GetPosition();
        // The position is compared first so that the unsigned subtraction cannot wrap. Bytes
        // beyond the expected piece are ignored.
        if (at > body.size() || body.size() - at < count) {
            throw CCancelableSocketBufferException(
                "Malformed file body: a message is shorter than its piece of the body.");
        }
        // Points into the message buffer without copying, so it is valid only until the next
        // Receive.
        m_piece = body.data() + at;
        m_left = count;
        // Counts a piece when it arrives, not when it is read. Arrived() can therefore be true
        // while m_left still holds unread bytes.
        m_received += count;
        m_progress.SetPos(Percent(m_received, m_size));
    }

    CProgressRange& m_progress;
    CSocketChannel& m_socket;
    CMessageBuffer& m_buffer;
    std::uint32_t m_size = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_handedOut = 0;
    const std::uint8_t* m_piece = nullptr;
    // Unread bytes at m_piece; 0 makes the next Read fetch a message or report the end.
    std::size_t m_left = 0;
};

// The user's cancel as the expand of an arriving body sees it: while the body arrives the
// connection reports a cancel, as a receive always has; once all of it is here, the expand
// does.
class CCancelOnceArrived final : public CCancelSource {
public:
    CCancelOnceArrived(const CCancelSource* user, const CArrivingBody& body)
        : m_user(user), m_body(body) {}
    bool IsCancelRequested() const override {
        // The pointer test allows for a transfer without a cancel source. Until the last piece is
        // here the answer is false, so the expander does not stop on a cancel before the
        // connection has reported it.
        return m_user != nullptr && m_body.Arrived() && m_user->IsCancelRequested();
    }

private:
    const CCancelSource* m_user;
    const CArrivingBody& m_body;
};

// A small control message of the delta exchange: one or two booleans.
int SendBooleans(CSocketChannel& socket, CMessageBuffer& sendBuffer, std::string& text, bool first,
                 const bool* second = nullptr) {
    // Both booleans go into one message, and the receiver must read exactly as many as were put.
    // With no second value the message holds only the first.
    sendBuffer.Reset();
    int status = sendBuffer.PutBool(first);
    if (status == kStatusSuccess && second != nullptr) {
        status = sendBuffer.PutBool(*second);
    }
    if (status != kStatusSuccess) {
        text = kTextBodyOutOfMemory;
        return status;
    }
    status = sendBuffer.Send(socket, false);
    if (status != kStatusSuccess) {
        text = socket.GetResultText(status);
    }
    return status;
}

}  // namespace

std::string TransferTempFolder(const std::string& tempFolder) {
    return tempFolder.empty() ? platform::ProcessTempFolder() : tempFolder;
}

// Joins tag, infix, day and time to the second, process id and thread id. Two names made by one
// thread within the same second differ only by tag and infix, so files in use together need
// different tags.
std::string MakeTaggedTempName(const std::string& tempFolder, const std::string& tag,
                               const char* infix) {
    std::string path = TransferTempFolder(tempFolder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16] = {};
    // Eight digits, day first: the 14th at 09:30:05 gives 14093005, which fits the 16-byte array
    // with its terminator.
    std::strftime(stamp, sizeof stamp, "%d%H%M%S", &local);
    path += "~_~_~_" + tag + infix + stamp + std::to_string(static_cast<unsigned>(getpid())) +
            std::to_string(static_cast<unsigned>(gettid())) + "Q2S3T~_.tmp";
    return path;
}

// ---- CProgressRange ---------------------------------------------------------------------

void CProgressRange::SetOuterRange(int low, int high) {
    m_outerLow = low;
    m_outerHigh = high;
}

void CProgressRange::SetInnerRange(int low, int high) {
    m_innerLow = low;
    m_innerHigh = high;
}

// Sets the inner range back to the full 0 to 100. A zipped transfer leaves a narrowed inner range
// behind, which would distort the next step's percentages.
void CProgressRange::StoreRange(int low, int high) {
    SetOuterRange(low, high);
    SetInnerRange(0, 100);
}

void CProgressRange::SetPos(int step) {
    // Single-precision hundredths, truncated: the values the progress bars always showed.
    constexpr float kHundredth = 0.01F;
    // The step is first placed in the inner range, and that result is taken as a percentage of the
    // outer one. With outer 31 to 96 and inner 0 to 95, step 100 gives 95, then 31 + 65 * 0.95 =
    // 92.75, reported as 92.
    const float inner =
        static_cast<float>(m_innerLow) +
        static_cast<float>(m_innerHigh - m_innerLow) * static_cast<float>(step) * kHundredth;
    const float value = static_cast<float>(m_outerLow) +
                        static_cast<float>(m_outerHigh - m_outerLow) * kHundredth * inner;
    OnProgress(static_cast<int>(value));
}

// ---- CDiskTransfer ----------------------------------------------------------------------

int CDiskTransfer::ReceiveToDisk(const std::string& targetPath, CSocketChannel& socket,
                                 CMessageBuffer& receiveBuffer, std::string& text) {
    CCachedFile target;
    bool created = false;
    // Closes before deleting, and deletes only what this call created: if opening fails, a file
    // already at that path is left alone.
    const auto discard = [&] {
        target.Close();
        if (created) {
            TryStoreDeleteFile(targetPath);
        }
    };
    try {
        OnProgress(0);
        int status = receiveBuffer.Receive(socket);
        if (status != kStatusSuccess) {
            text = socket.GetResultText(status);
            return status;
        }
        // The same unsigned size in a signed field as in CArrivingBody::Start. Without the cast,
        // bodies of 2 GB and more would look negative.
        const auto size = static_cast<std::uint32_t>(receiveBuffer.GetInt32());
        // The rest of the body stays unread: the caller drops the connection.
        if (size > m_largestBody) {
            text = BodyTooLargeText(size, m_largestBody);
            return kStatusThreadOrBufferError;
        }
        // Pieces of a large body are gathered into larger writes.
        std::vector<std::uint8_t> staged;
        // The store would hold a large body in memory only to write it out again.
        OpenForCreate(targetPath, size, target);
        // An in-memory target takes each piece directly, so staging is set up only for a target on
        // disk. The capacity left at 0 is what the loop below tests.
        if (!target.IsInMemory()) {
            staged.reserve(kStagedWrite);
        }
        // Set only after the open has succeeded; from here every failure must remove the file.
        created = true;
        // An empty body still leaves an empty file behind, and no further message is awaited.
        if (size == 0) {
            target.Close();
            text = kTextFileReceived;
            OnProgress(100);
            return kStatusSuccess;
        }
        // Checked before the pieces are written, so a body that cannot fit fails early. When the
        // free space cannot be told, the receive goes on and a full disk shows up as a failed
        // write.
        if (std::uint64_t free = 0; FreeSpaceOf(targetPath, free) && free < size) {
            discard();
            text = kTextDiskFull;
            return kStatusDiskFull;
        }
        std::uint64_t received = 0;
        std::size_t count = std::min<std::size_t>(size, kFirstBodyPiece);
        while (true) {
            // Written straight from the message; a message shorter than its piece is
            // malformed.
            const std::vector<std::uint8_t>& body = receiveBuffer.Body();
            const std::size_t at = receiveBuffer.GetPosition();
            if (at > body.size() || body.size() - at < count) {
                throw CCancelableSocketBufferException(
                    "Malformed file body: a message is shorter than its piece of the body.");
            }
            // Zero capacity means an in-memory target. For a disk target, clear() keeps the
            // capacity, so the choice holds for the whole loop.
            if (staged.capacity() == 0) {
                target.Write(body.data() + at, count);
            } else {
                staged.insert(staged.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                              body.begin() + static_cast<std::ptrdiff_t>(at + count));
                // The size test adds count because received is not advanced until after the write.
                // Without it the last, partly filled stage would never reach the file.
                if (staged.size() + kBodyPiece > staged.capacity() || received + count >= size) {
                    target.Write(staged.data(), staged.size());
                    staged.clear();
                }
            }
            received += count;
            OnProgress(Percent(received, size));
            if (received >= size) {
                break;
            }
            status = receiveBuffer.Receive(socket);
            if (status != kStatusSuccess) {
                discard();
                text = socket.GetResultText(status);
                return status;
            }
            // The sender cuts by the same rule, so both ends agree on each piece's length without
            // sending it.
            count = static_cast<std::size_t>(std::min<std::uint64_t>(size - received, kBodyPiece));
        }
        target.Close();
        text = kTextFileReceived;
        return kStatusSuccess;
    } catch (...) {
        // Runs before the exception is sorted, while it is still being handled, so ExchangeFailure
        // can raise it again.
        discard();
        return ExchangeFailure(text, kTextErrorReceiving);
    }
}

int CDiskTransfer::SendFromDisk(const std::string& sourcePath, CSocketChannel& socket,
                                CMessageBuffer& sendBuffer, std::string& text) {
    try {
        OnProgress(0);
        sendBuffer.Reset();
        CStoreReadFile source(sourcePath);
        // The length is read once and announced. The loop sends exactly this many bytes, even if
        // the file grows meanwhile.
        const auto length = static_cast<std::uint64_t>(source.File().GetLength());
        if (length > kLargestBody) {
            text = TooLargeText(sourcePath);
            return kStatusFileTransferFailed;
        }
        // Sends what the buffer holds and, on failure, takes the text from the socket, so callers
        // only pass the status on.
        const auto sendPiece = [&]() {
            const int status = sendBuffer.Send(socket, true);
            if (status != kStatusSuccess) {
                text = socket.GetResultText(status);
            }
            return status;
        };
        // The size stays in the buffer unsent, so that the first piece joins it in one message.
        // For an empty file it goes out alone.
        if (sendBuffer.PutInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(length))) !=
            kStatusSuccess) {
            text = kTextBodyOutOfMemory;
            return kStatusOutOfMemory;
        }
        if (length == 0) {
            if (const int status = sendPiece(); status != kStatusSuccess) {
                return status;
            }
            text = kTextFileSent;
            OnProgress(100);
            return kStatusSuccess;
        }
        std::vector<std::uint8_t> piece;
        // Caught here so that a lack of memory keeps its own status; the outer handler would
        // report it as a failed transfer.
        try {
            piece.resize(kBodyPiece);
        } catch (const std::bad_alloc&) {
            text = kTextBodyOutOfMemory;
            return kStatusOutOfMemory;
        }
        std::uint64_t sent = 0;
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, kFirstBodyPiece));
        while (true) {
            // A file that shrinks meanwhile fails here (end of file) rather than send a
            // body shorter than its announced size.
            ReadExactly(source.File(), piece.data(), count);
            if (sendBuffer.PutBytes(piece.data(), count) != kStatusSuccess) {
                text = kTextBodyOutOfMemory;
                return kStatusOutOfMemory;
            }
            if (const int status = sendPiece(); status != kStatusSuccess) {
                return status;
            }
            sent += count;
            OnProgress(Percent(sent, length));
            if (sent >= length) {
                break;
            }
            count = static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, kBodyPiece));
            // Comes after the send, not before the first piece: resetting earlier would throw away
            // the size put above.
            sendBuffer.Reset();
        }
        text = kTextFileSent;
        return kStatusSuccess;
    } catch (...) {
        // No message is read while sending, so the variant that recognises malformed messages is
        // not needed.
        return StepFailure(text, kTextErrorSending);
    }
}

// ---- CFileTransfer ----------------------------------------------------------------------

void CFileTransfer::OnProgress(int value) {
    // Takes a final value, already scaled by SetPos or given as an absolute percentage by the
    // delta steps. Without a sink, progress is dropped.
    if (m_sink != nullptr) {
        m_sink->OnFileProgress(value);
    }
}

std::string CFileTransfer::MakeTempName(const std::string& tempFolder, const std::string& tag) {
    return MakeTaggedTempName(tempFolder, tag, "qstFT");
}

int CFileTransfer::Receive(const std::string& targetPath, CSocketChannel& socket,
                           CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                           const std::string& tempFolder, std::string& text, int compressionMode,
                           bool useDelta, const std::string& basePath) {
    // The ranges belong to the object and keep the values of an earlier transfer, so each one
    // starts by resetting them.
    SetOuterRange(0, 100);
    SetInnerRange(0, 100);
    if (useDelta) {
        return ReceiveDelta(basePath, targetPath, socket, receiveBuffer, sendBuffer, tempFolder,
                            text, compressionMode);
    }
    // The announced size bounds a whole body here. In the delta form it bounds the rebuilt file
    // instead, through SetLargestRebuild.
    return ReceiveWhole(targetPath, socket, receiveBuffer, tempFolder, text, compressionMode,
                        m_announced);
}

int CFileTransfer::Send(const std::string& sourcePath, CSocketChannel& socket,
                        CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                        const std::string& tempFolder, std::string& text, int compressionMode,
                        bool useDelta) {
    SetOuterRange(0, 100);
    SetInnerRange(0, 100);
    try {
        // Tests the source itself before anything is sent, whatever the form, so that the text
        // names the caller's file and not a temporary archive or delta.
        if (StoreGetFileSize(sourcePath) > kLargestBody) {
            text = TooLargeText(sourcePath);
            return kStatusFileTransferFailed;
        }
    } catch (const CQSTException&) {
        // A missing or unreadable source fails in the form's own words below.
    }
    if (useDelta) {
        return SendDelta(sourcePath, socket, receiveBuffer, sendBuffer, tempFolder, text,
                         compressionMode);
    }
    return SendWhole(sourcePath, socket, sendBuffer, tempFolder, text, compressionMode);
}

int CFileTransfer::ReceiveWhole(const std::string& targetPath, CSocketChannel& socket,
                                CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                std::string& text, int compressionMode, std::uint64_t largest) {
    return compressionMode == kCompressionZipped
               ? ReceiveZipped(targetPath, socket, receiveBuffer, tempFolder, text, largest)
               : ReceivePlain(targetPath, socket, receiveBuffer, tempFolder, text, largest);
}

int CFileTransfer::SendWhole(const std::string& sourcePath, CSocketChannel& socket,
                             CMessageBuffer& sendBuffer, const std::string& tempFolder,
                             std::string& text, int compressionMode) {
    return compressionMode == kCompressionZipped
               ? SendZipped(sourcePath, socket, sendBuffer, tempFolder, text)
               : SendPlain(sourcePath, socket, sendBuffer, text);
}

int CFileTransfer::ReceivePlain(const std::string& targetPath, CSocketChannel& socket,
                                CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                std::string& text, std::uint64_t largest) {
    CTemporaryFiles temporary;
    const std::string partial = temporary.Add(tempFolder, kTagPlainReceive);
    CForwardingDiskTransfer disk(*this);
    disk.SetLargestBody(largest);
    // The body goes to the temporary name, so a broken transfer leaves the target as it was.
    const int status = disk.ReceiveToDisk(partial, socket, receiveBuffer, text);
    if (status != kStatusSuccess) {
        return status;
    }
    try {
        // The move is a separate step with its own handler: it can fail after the whole body has
        // arrived, and then replaces the success text already set.
        StoreMoveFile(partial, targetPath, kMoveOver);
        return kStatusSuccess;
    } catch (...) {
        return StepFailure(text, kTextErrorReceiving);
    }
}

int CFileTransfer::SendPlain(const std::string& sourcePath, CSocketChannel& socket,
                             CMessageBuffer& sendBuffer, std::string& text) {
    CForwardingDiskTransfer disk(*this);
    return disk.SendFromDisk(sourcePath, socket, sendBuffer, text);
}

int CFileTransfer::ReceiveZipped(const std::string& targetPath, CSocketChannel& socket,
                                 CMessageBuffer& receiveBuffer, const std::string& tempFolder,
                                 std::string& text, std::uint64_t largest) {
    // The archive is expanded as it arrives, into the expanded file's temporary name; it is
    // written whole to a file of its own only when its local header leaves CRC and sizes to
    // the central directory at its end. What fails, and with which status, is as when the
    // whole archive was received before it was expanded: a failure of the connection or a
    // malformed message first, then the archive's.
    CTemporaryFiles temporary;
    const std::string zipPath = temporary.Add(tempFolder, kTagZipReceive);
    const std::string expandedPath = temporary.Add(tempFolder, kTagUnzippedReceive);
    // Arrival takes up the first 95 percent of the current outer range and leaves the rest for
    // what follows.
    SetInnerRange(0, 95);
    CArrivingBody body(*this, socket, receiveBuffer);
    try {
        if (const int status = body.Start(); status != kStatusSuccess) {
            text = socket.GetResultText(status);
            return status;
        }
        // Only the archive's size is known at this point, so this does not cover the expanded
        // file. An empty body skips the check.
        if (std::uint64_t free = 0;
            body.Size() > 0 && FreeSpaceOf(zipPath, free) && free < body.Size()) {
            text = kTextDiskFull;
            return kStatusDiskFull;
        }
        CZipFile zip;
        const CCancelOnceArrived cancel(socket.GetOwner(), body);
        zip.SetCancelSource(&cancel);
        // Never more than was announced, whatever the archive claims.
        zip.SetOutputLimit(largest);
        std::vector<std::uint8_t> header;
        bool expanded = false;
        try {
            expanded = zip.ExpandInOrder(body, body.Size(), expandedPath, header);
        } catch (const CBodyConnectionFailure&) {
            // A failed connection must bypass the general handler below, which would try to
            // receive the rest of the body from it.
            throw;
        } catch (const CCancelableSocketBufferException&) {
            throw;
        } catch (...) {
            // The archive failed: the rest of the body comes off the connection first, and
            // a failure there is the one reported.
            if (body.HandedOut() > 0) {
                // Skipped when the expander failed before completing a read. A connection failure
                // thrown in here replaces the archive's exception and reaches the outer handler,
                // which gives the socket's status.
                body.Drain();
            }
            throw;
        }
        if (!expanded) {
            {
                CCachedFile file;
                OpenForCreate(zipPath, body.Size(), file);
                // These bytes have already been taken off the body by the expander, so they must
                // be written first; CopyRest then adds the remainder to complete the archive. The
                // inner block closes the file before Expand opens it.
                file.Write(header.data(), header.size());
                body.CopyRest(file);
            }
            SetInnerRange(96, 100);
            // The whole body is here, so the user's cancel can be asked directly.
            zip.SetCancelSource(socket.GetOwner());
            zip.Expand(zipPath, expandedPath);
            CTemporaryFiles::Delete(zipPath);
        } else {
            // Takes off whatever the expander had no need to read. Otherwise the next exchange on
            // this connection would receive the tail of this archive as its message.
            body.Drain();
            SetInnerRange(96, 100);
        }
        // Reached only after the expansion has succeeded and the body is complete, so no earlier
        // failure touches the target.
        StoreMoveFile(expandedPath, targetPath, kMoveOver);
        text = kTextFileReceived;
        return kStatusSuccess;
    } catch (const CBodyConnectionFailure& failure) {
        text = socket.GetResultText(failure.status);
        return failure.status;
    } catch (...) {
        return ExchangeFailure(text, kTextErrorReceiving);
    }
}

int CFileTransfer::SendZipped(const std::string& sourcePath, CSocketChannel& socket,
                              CMessageBuffer& sendBuffer, const std::string& tempFolder,
                              std::string& text) {
    CTemporaryFiles temporary;
    const std::string zipPath = temporary.Add(tempFolder, kTagZipSend);
    try {
        // Compressing gets the first 5 percent of the range and sending gets 6 to 100.
        SetInnerRange(0, 5);
        CZipFile zip;
        zip.SetCancelSource(socket.GetOwner());
        zip.Compress(sourcePath, zipPath);
        SetInnerRange(6, 100);
        // The archive travels as an ordinary body, so SendFromDisk checks its size again; that
        // matters when compressing made the file longer. The temporary archive is deleted after
        // this returns.
        return SendPlain(zipPath, socket, sendBuffer, text);
    } catch (...) {
        return StepFailure(text, kTextErrorSending);
    }
}

// ---- Delta exchanges --------------------------------------------------------------------

namespace {

// The steps of a delta receive (this end holds the base).
enum class DeltaReceiveStep {
    offerBase,      // say whether a base is here
    sendSignature,  // sign the base and send the signature
    takeDelta,      // receive the delta information
    rebuild,        // rebuild, check the digest and answer
    wholeBody,      // no base, or too many mismatches: the plain or zipped body
    finished,
};

// The steps of a delta send (the other end holds the base).
enum class DeltaSendStep {
    awaitOffer,     // does the other end have a base?
    takeSignature,  // receive and read its signature
    sendDelta,      // build and send the delta information
    awaitVerdict,   // matched, once more, or neither
    wholeBody,      // the plain or zipped body
    finished,
};

}  // namespace

int CFileTransfer::ReceiveDelta(const std::string& basePath, const std::string& targetPath,
                                CSocketChannel& socket, CMessageBuffer& receiveBuffer,
                                CMessageBuffer& sendBuffer, const std::string& tempFolder,
                                std::string& text, int compressionMode, int attempt) {
    CTemporaryFiles temporary;
    const std::string deltaPath = temporary.Add(tempFolder, kTagDeltaInfo);
    const std::string rebuildPath = temporary.Add(tempFolder, kTagReconstruct);
    const std::string signaturePath = temporary.Add(tempFolder, kTagDigest);
    DeltaReceiveStep step = DeltaReceiveStep::offerBase;
    int status = kStatusSuccess;
    try {
        while (step != DeltaReceiveStep::finished) {
            // Each case sets the next step even if its message failed. The status test after the
            // switch ends the transfer before that step can run.
            switch (step) {
                case DeltaReceiveStep::offerBase:
                    // Asked anew in every round. Without a base a single false is sent, and the
                    // sender goes straight to the whole body.
                    if (!TryStoreCheckFileExists(basePath)) {
                        status = SendBooleans(socket, sendBuffer, text, false);
                        SetOuterRange(0, 100);
                        SetInnerRange(0, 100);
                        step = DeltaReceiveStep::wholeBody;
                        break;
                    }
                    StoreRange(0, 1);
                    OnProgress(0);
                    status = SendBooleans(socket, sendBuffer, text, true);
                    OnProgress(1);
                    StoreRange(2, 3);
                    step = DeltaReceiveStep::sendSignature;
                    break;
                case DeltaReceiveStep::sendSignature: {
                    CDeltaSignature signature;
                    CDeltaCoder().BuildDeltaSignature(basePath, signature);
                    OnProgress(3);
                    // The range scales SendWhole's percentages. For a zipped signature half sent,
                    // the inner range 6 to 100 gives 53, and 4 + 26 * 0.53 = 17.78 is reported as
                    // 17.
                    StoreRange(4, 30);
                    WriteDeltaSignatureFile(signature, signaturePath);
                    OnProgress(4);
                    status = SendWhole(signaturePath, socket, sendBuffer, tempFolder, text,
                                       compressionMode);
                    CTemporaryFiles::Delete(signaturePath);
                    step = DeltaReceiveStep::takeDelta;
                    break;
                }
                case DeltaReceiveStep::takeDelta:
                    OnProgress(30);
                    StoreRange(31, 96);
                    // Delta information may well be longer than the file it rebuilds; the
                    // rebuild is what the announced size bounds.
                    status = ReceiveWhole(deltaPath, socket, receiveBuffer, tempFolder, text,
                                          compressionMode, kLargestBody);
                    step = DeltaReceiveStep::rebuild;
                    break;
                case DeltaReceiveStep::rebuild: {
                    SetOuterRange(97, 100);
                    SetInnerRange(0, 100);
                    bool matches = false;
                    CDeltaCoder coder;
                    coder.SetLargestRebuild(m_announced);
                    // Moves the rebuilt file over the target only when the digest matches, so
                    // after a mismatch the target is unchanged and another round or a whole body
                    // can follow.
                    coder.ApplyDeltaInformation(basePath, targetPath, deltaPath, rebuildPath,
                                                matches);
                    CTemporaryFiles::Delete(deltaPath);
                    CTemporaryFiles::Delete(rebuildPath);
                    OnProgress(99);
                    if (matches) {
                        // The sender always reads two booleans from the verdict, so the second is
                        // sent even after a match, where its value is not used.
                        const bool second = true;
                        status = SendBooleans(socket, sendBuffer, text, true, &second);
                        if (status == kStatusSuccess) {
                            text = kTextFileReceived;
                            OnProgress(100);
                        }
                        step = DeltaReceiveStep::finished;
                        break;
                    }
                    // attempt numbers the current round, so another is asked for only while it is
                    // below kDeltaRounds. The sender keeps its own count and gives up if asked
                    // beyond the same limit.
                    const bool again = attempt < kDeltaRounds;
                    status = SendBooleans(socket, sendBuffer, text, false, &again);
                    if (again) {
                        ++attempt;
                        step = DeltaReceiveStep::offerBase;
                    } else {
                        // The false just sent as the second value tells the sender to move to its
                        // whole-body step as well.
                        step = DeltaReceiveStep::wholeBody;
                    }
                    break;
                }
                case DeltaReceiveStep::wholeBody:
                    // Reached with the full range when there was no base. After mismatches the
                    // outer range is still 97 to 100, so the percentage does not start over.
                    status = ReceiveWhole(targetPath, socket, receiveBuffer, tempFolder, text,
                                          compressionMode, m_announced);
                    step = DeltaReceiveStep::finished;
                    break;
                case DeltaReceiveStep::finished:
                    break;
            }
            if (status != kStatusSuccess) {
                return status;
            }
        }
        return kStatusSuccess;
    } catch (...) {
        return ExchangeFailure(text, kTextErrorReceiving);
    }
}

int CFileTransfer::SendDelta(const std::string& sourcePath, CSocketChannel& socket,
                             CMessageBuffer& receiveBuffer, CMessageBuffer& sendBuffer,
                             const std::string& tempFolder, std::string& text,
                             int compressionMode) {
    CTemporaryFiles temporary;
    const std::string signaturePath = temporary.Add(tempFolder, kTagDigestSend);
    const std::string deltaPath = temporary.Add(tempFolder, kTagDeltaInfoSend);
    CDeltaBlockTable table;
    DeltaSendStep step = DeltaSendStep::awaitOffer;
    int round = 1;
    int status = kStatusSuccess;
    // Receives one control message and sets the socket's text on failure; the caller then reads
    // the booleans from the same buffer.
    const auto receive = [&] {
        const int received = receiveBuffer.Receive(socket);
        if (received != kStatusSuccess) {
            text = socket.GetResultText(received);
        }
        return received;
    };
    try {
        while (step != DeltaSendStep::finished) {
            switch (step) {
                case DeltaSendStep::awaitOffer:
                    if (!TryStoreCheckFileExists(sourcePath)) {
                        text = WithPath(kTextSendMissing, sourcePath);
                        return kStatusFileNotFound;
                    }
                    StoreRange(0, 1);
                    OnProgress(0);
                    // The break leaves only the switch; the status test below it ends the
                    // exchange.
                    if ((status = receive()) != kStatusSuccess) {
                        break;
                    }
                    OnProgress(1);
                    // Reads the one boolean of the offer: true means a signature follows, false
                    // means the other end now waits for the whole body.
                    if (receiveBuffer.GetBool()) {
                        step = DeltaSendStep::takeSignature;
                    } else {
                        SetOuterRange(0, 100);
                        SetInnerRange(0, 100);
                        step = DeltaSendStep::wholeBody;
                    }
                    break;
                case DeltaSendStep::takeSignature:
                    StoreRange(2, 50);
                    // Drops any text of an earlier round, so that the test below can tell whether
                    // this receive gave a reason.
                    text.clear();
                    status = ReceiveWhole(signaturePath, socket, receiveBuffer, tempFolder, text,
                                          compressionMode, kLargestBody);
                    if (status != kStatusSuccess) {
                        if (text.empty()) {
                            text = kTextNoDigestInformation;
                        }
                        break;
                    }
                    OnProgress(50);
                    StoreRange(51, 54);
                    // The signature comes from the other end and is checked as it is read. A
                    // refused one throws, and the handler at the end keeps its code and text.
                    ReadDeltaSignatureFile(signaturePath, table);
                    OnProgress(51);
                    OnProgress(52);
                    CTemporaryFiles::Delete(signaturePath);
                    step = DeltaSendStep::sendDelta;
                    break;
                case DeltaSendStep::sendDelta:
                    // Compares the source with the base's blocks and sorts the table's entries on
                    // the way, so they are no longer in file order afterwards.
                    CDeltaCoder().BuildDeltaInformation(sourcePath, table, deltaPath);
                    OnProgress(54);
                    StoreRange(55, 99);
                    status =
                        SendWhole(deltaPath, socket, sendBuffer, tempFolder, text, compressionMode);
                    CTemporaryFiles::Delete(deltaPath);
                    step = DeltaSendStep::awaitVerdict;
                    break;
                case DeltaSendStep::awaitVerdict: {
                    if ((status = receive()) != kStatusSuccess) {
                        break;
                    }
                    OnProgress(99);
                    StoreRange(100, 100);
                    // The two reads must stay in this order, the one in which the receiver puts
                    // them: matched first, then whether to go again.
                    const bool matched = receiveBuffer.GetBool();
                    const bool again = receiveBuffer.GetBool();
                    if (matched) {
                        text = WithPath(kTextDeltaFileSent, sourcePath);
                        OnProgress(100);
                        step = DeltaSendStep::finished;
                    } else if (!again) {
                        // Neither matched nor again: the receiver has used up its rounds and is
                        // waiting for an ordinary body.
                        step = DeltaSendStep::wholeBody;
                    } else if (round >= kDeltaRounds) {
                        // A peer that never stops asking would keep this connection busy
                        // for ever.
                        text = "The server asked for the delta exchange of " + sourcePath +
                               " again after " + std::to_string(kDeltaRounds) +
                               " rounds; the transfer was given up.";
                        status = kStatusFileTransferFailed;
                    } else {
                        ++round;
                        // The receiver also returns to its offer step, so both ends repeat the
                        // whole exchange, including a new signature.
                        step = DeltaSendStep::awaitOffer;
                    }
                    break;
                }
                case DeltaSendStep::wholeBody:
                    // After failed rounds the outer range is 100 to 100, so the percentage stays
                    // at 100 while the body goes out; after an offer without a base it runs from 0
                    // to 100.
                    status = SendWhole(sourcePath, socket, sendBuffer, tempFolder, text,
                                       compressionMode);
                    step = DeltaSendStep::finished;
                    break;
                case DeltaSendStep::finished:
                    break;
            }
            if (status != kStatusSuccess) {
                return status;
            }
        }
        return kStatusSuccess;
    } catch (...) {
        // This end reads offers and verdicts, so a message too short for its booleans must come
        // out as 12008 and not as a failed file step.
        return ExchangeFailure(text, kTextErrorSending);
    }
}

}  // namespace qst
