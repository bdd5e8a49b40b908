#pragma once

#include <exception>
#include <string>
#include <utility>

namespace qst {

// The exception of the client library: a message for the user and a status code.
// Layers throw it from deep inside file, zip and delta work; the routine that ends a
// request, transfer or file operation catches it and returns the code and the message.
class CQSTException : public std::exception {
public:
    CQSTException(std::string message, int code) : m_message(std::move(message)), m_code(code) {}

    const std::string& GetMessage() const noexcept { return m_message; }
    int GetCode() const noexcept { return m_code; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    int m_code;
};

}  // namespace qst
