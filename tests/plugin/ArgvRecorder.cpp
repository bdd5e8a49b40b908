// A stand-in for an external diff or merge tool in tests. It writes its arguments, one per
// line, into the file named by the environment variable QST_ARGV_RECORD (appending, so
// several starts can be told apart), and then acts on further variables:
//
//   QST_ARGV_RESULT_ARG=N     copy the file named by argument N (1-based) ...
//   QST_ARGV_RESULT_FROM=P    ... from P, or write QST_ARGV_RESULT_TEXT into it
//   QST_ARGV_EXIT=N           exit with code N (default 0)
//   QST_ARGV_HOLD=P           before the above, wait (up to a minute) until the file P
//                             exists, as a tool the user keeps open; then write P + ".read":
//                             for each argument a line "== ARGUMENT", then the bytes of the
//                             file it names, or a line "(unreadable)"
//
// The record is written to a temporary name and renamed, so a test polling for it never
// reads half of it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Waits for the go file, then reads what each argument names as it is then.
void HoldAndRead(const std::string& go, int argc, char** argv) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(go) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string temporary = go + ".read.part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i) {
            out << "== " << argv[i] << '\n';
            std::ifstream in(argv[i], std::ios::binary);
            std::error_code error;
            if (in && std::filesystem::is_regular_file(argv[i], error)) {
                out << in.rdbuf();
            } else {
                out << "(unreadable)\n";
            }
        }
    }
    std::rename(temporary.c_str(), (go + ".read").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("QST_ARGV_RECORD");
    if (record != nullptr) {
        std::string previous;
        {
            std::ifstream in(record, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            previous = text.str();
        }
        const std::string temporary = std::string(record) + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << previous;
            for (int i = 0; i < argc; ++i) {
                out << argv[i] << '\n';
            }
            out << "--\n";
        }
        std::rename(temporary.c_str(), record);
    }
    if (const char* go = std::getenv("QST_ARGV_HOLD"); go != nullptr) {
        HoldAndRead(go, argc, argv);
    }
    if (const char* index = std::getenv("QST_ARGV_RESULT_ARG"); index != nullptr) {
        const int n = std::atoi(index);
        if (n > 0 && n < argc) {
            std::ofstream out(argv[n], std::ios::binary | std::ios::trunc);
            if (const char* from = std::getenv("QST_ARGV_RESULT_FROM"); from != nullptr) {
                std::ifstream in(from, std::ios::binary);
                out << in.rdbuf();
            } else if (const char* text = std::getenv("QST_ARGV_RESULT_TEXT"); text != nullptr) {
                out << text;
            }
        }
    }
    const char* code = std::getenv("QST_ARGV_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
