// The requests that open and serve a session rather than one project item: the two
// logins, the password change, the database aliases, the pre-operation notice, the code
// without an exchange, and the requests of the plug-in clients.
//
// The encrypted login (49) never sends the password in the clear: it goes enciphered with
// the user's Blowfish key, zero-padded to whole blocks, with its true length beside it,
// followed by the key enciphered with itself, which lets the server check that both ends
// hold the same key before it tries the password.

#include <new>
#include <vector>

#include "client/foundation/Blowfish.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"

namespace qst {

// The order of the Put calls is the layout of the message: database, user, password. The reply is
// read in the same strict manner as three words of four bytes, 12 in all, since a bool also
// travels as a whole word. The three outputs are written only when SendAndReceive reports success.
RequestResult CServerRequest::Login(const std::string& user, const std::string& password,
                                    const std::string& database, bool& mustChangePassword,
                                    std::int32_t& passwordDaysLeft, std::int32_t& loginId) {
    RequestResult result;
    Begin(kCommandLogin);
    Put(m_send->PutString(database));
    Put(m_send->PutString(user));
    Put(m_send->PutString(password));
    if (SendAndReceive(result)) {
        mustChangePassword = m_receive->GetBool();
        passwordDaysLeft = m_receive->GetInt32();
        loginId = m_receive->GetInt32();
    }
    return result;
}

RequestResult CServerRequest::LoginEncrypted(const std::string& user, const std::string& password,
                                             const std::string& database, const std::string& host,
                                             std::int32_t encryptionMode, const UserKey& userKey,
                                             bool& mustChangePassword,
                                             std::int32_t& passwordDaysLeft,
                                             std::int32_t& loginId) {
    RequestResult result;
    // The length goes out below as a signed 32-bit word, so a password longer than a message body
    // may be is refused before anything is allocated or enciphered.
    if (password.size() > static_cast<std::size_t>(kMaxMessageBody)) {
        return {kStatusOutOfMemory, kTextOutOfMemoryIncompatible};
    }
    std::vector<std::uint8_t> enciphered;
    try {
        // The cipher works on whole blocks of 8 bytes, so the output needs the rounded length: a
        // password of 10 bytes takes 16. Sizing it by the password alone would let Encrypt write
        // past the end.
        enciphered.resize(CBlowfish::GetPaddedLength(password.size()));
    } catch (const std::bad_alloc&) {
        return {kStatusOutOfMemory, kTextOutOfMemoryIncompatible};
    }
    CBlowfish cipher;
    cipher.SetKey(userKey.data(), userKey.size());
    // The length passed is that of the password, not of the output; the padding up to the last
    // block is the cipher's part.
    cipher.Encrypt(reinterpret_cast<const std::uint8_t*>(password.data()), enciphered.data(),
                   password.size());
    std::uint8_t check[kUserKeySize];
    CBlowfish checkCipher;
    checkCipher.SetKey(userKey.data(), userKey.size());
    // The key is used here both as the cipher key and as the text to encipher, so a server holding
    // the same key can compute the same bytes and compare.
    checkCipher.Encrypt(userKey.data(), check, userKey.size());

    Begin(kCommandEncryptedLogin);
    Put(m_send->PutString(database));
    Put(m_send->PutString(user));
    Put(m_send->PutString(host));
    Put(m_send->PutInt32(encryptionMode));
    // This is the true length, not the padded one. PutBytes adds no length of its own, so the
    // server needs this word to find both the end of the enciphered bytes and the end of the
    // password within them: 10 here means 16 bytes follow, of which 10 count.
    Put(m_send->PutInt32(static_cast<std::int32_t>(password.size())));
    Put(m_send->PutBytes(enciphered.data(), enciphered.size()));
    Put(m_send->PutBytes(check, sizeof check));
    if (SendAndReceive(result)) {
        mustChangePassword = m_receive->GetBool();
        passwordDaysLeft = m_receive->GetInt32();
        loginId = m_receive->GetInt32();
    }
    return result;
}

// The reply carries no fields to read, so the answer of SendAndReceive is not needed; the outcome
// reaches the caller in result.
RequestResult CServerRequest::ChangePassword(const std::string& newPassword) {
    RequestResult result;
    Begin(kCommandChangePassword);
    Put(m_send->PutString(newPassword));
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::GetDatabaseAliases(std::vector<std::string>& aliases) {
    RequestResult result;
    // The list is emptied before the exchange, so after a failure the caller has no aliases, not
    // those of an earlier call.
    aliases.clear();
    Begin(kCommandGetDatabaseAliases);
    if (SendAndReceive(result)) {
        aliases = ReadNames();
    }
    return result;
}

RequestResult CServerRequest::PreOperation() {
    RequestResult result;
    Begin(kCommandPreOperation);
    // The sending and receiving halves are called separately, and the reply is awaited only when
    // the request went out; after a failed send there is none to wait for.
    if (SendRequest(result, true)) {
        // One reply is read so that the stream stays in step; what it says does not matter.
        ReceiveReply(result);
    }
    return result;
}

RequestResult CServerRequest::Unsupported42() {
    // No message is begun, so the buffers and the connection stay as they were, and the caller
    // gets a general error with an empty text.
    return {kStatusGeneralError, ""};
}

RequestResult CServerRequest::Command2(const std::string& text, std::vector<std::string>& texts) {
    RequestResult result;
    Begin(kCommand2);
    Put(m_send->PutString(text));
    if (SendAndReceive(result)) {
        // Unlike GetDatabaseAliases, this does not clear the list first, so a failed exchange
        // leaves the earlier texts in place.
        texts = ReadNames();
    }
    return result;
}

RequestResult CServerRequest::Command51(const std::string& text, bool& flag) {
    RequestResult result;
    Begin(kCommand51);
    Put(m_send->PutString(text));
    if (SendAndReceive(result)) {
        flag = m_receive->GetBool();
    }
    return result;
}

// The request is a count followed by that many strings, each with its own length: three texts of
// one byte take 4 + 3 * (4 + 1) = 19 bytes. The count has to be written first, as it is the only
// sign of where the list ends.
RequestResult CServerRequest::Command53(const std::vector<std::string>& texts,
                                        std::vector<std::uint8_t>& bytes) {
    RequestResult result;
    bytes.clear();
    Begin(kCommand53);
    Put(m_send->PutInt32(static_cast<std::int32_t>(texts.size())));
    for (const std::string& text : texts) {
        Put(m_send->PutString(text));
    }
    if (SendAndReceive(result)) {
        // The reply brings its own count, with at least one byte per entry. It is not compared
        // with the number of texts here, so a caller that pairs the two lists has to check that
        // the sizes agree.
        bytes.resize(ReadCount(1));
        m_receive->ReadBytes(bytes.data(), bytes.size());
    }
    return result;
}

RequestResult CServerRequest::Command54(const std::string& path, std::int32_t& value) {
    RequestResult result;
    Begin(kCommand54);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        // The value is assigned only on success, so a caller that ignores the result would go on
        // with its old number.
        value = m_receive->GetInt32();
    }
    return result;
}

RequestResult CServerRequest::Command55(const std::string& path,
                                        std::vector<CCommand55Item>& items) {
    RequestResult result;
    Begin(kCommand55);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        // The old items survive a failed exchange, but not a reply that breaks off: a Get call
        // that runs out of bytes throws, leaving the list partly filled. A caller that needs all
        // or nothing should pass a list of its own and take it over afterwards.
        items.clear();
        // name (at least its length), flag, date, size, further word.
        items.resize(ReadCount(4 + 4 + 8 + 4 + 4));
        for (CCommand55Item& item : items) {
            // Fields are read in wire order, and each Get call moves the read position on. A
            // record takes at least 24 bytes, the sum given to ReadCount, which has to be kept in
            // line with the fields read here.
            item.name = m_receive->GetName();
            item.flag = m_receive->GetBool();
            item.date = m_receive->GetDate();
            item.size = m_receive->GetInt32();
            item.further = m_receive->GetInt32();
        }
    }
    return result;
}

RequestResult CServerRequest::Command56(const std::string& text, bool flag,
                                        const platform::COleDateTime& date,
                                        std::vector<CCommand56Item>& items) {
    RequestResult result;
    // In contrast to Command55, the list is emptied before the exchange, so it is also empty after
    // a failure.
    items.clear();
    Begin(kCommand56);
    Put(m_send->PutString(text));
    Put(m_send->PutBool(flag));
    // The date is written as given; a shift to server time has to be done before this call.
    Put(m_send->PutDate(date));
    if (SendAndReceive(result)) {
        // name (at least its length), flag, int.
        items.resize(ReadCount(4 + 4 + 4));
        for (CCommand56Item& item : items) {
            item.name = m_receive->GetName();
            item.flag = m_receive->GetBool();
            item.value = m_receive->GetInt32();
        }
    }
    return result;
}

// Path and label are two strings in a fixed order; both are plain text to the buffer, so swapping
// them would go unnoticed here.
RequestResult CServerRequest::Command60(const std::string& path, const std::string& label,
                                        std::int32_t& version) {
    RequestResult result;
    Begin(kCommand60);
    Put(m_send->PutString(path));
    Put(m_send->PutString(label));
    if (SendAndReceive(result)) {
        version = m_receive->GetInt32();
    }
    return result;
}

RequestResult CServerRequest::Command112(const std::string& path, const std::string& label,
                                         platform::COleDateTime& date) {
    RequestResult result;
    Begin(kCommand112);
    Put(m_send->PutString(path));
    Put(m_send->PutString(label));
    if (SendAndReceive(result)) {
        // The date is handed out as it came over the wire, without a shift to local time.
        date = m_receive->GetDate();
    }
    return result;
}

}  // namespace qst
