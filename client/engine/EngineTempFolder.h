#pragma once

// The private temporary folder of one engine object, and the per-instance name it begins
// with. The differences and merges fetch server versions into it; it goes with the engine.
//
// The folder is made with mkdtemp inside a base folder the user configured: its name is
// the instance name, the process id and a random suffix ("<instance>~<pid>~XXXXXX"), so
// nobody else can have made it first even in a shared base such as /tmp, and its mode is
// 0700. Besides a folder this object made, only the folders of engines whose process was
// killed are ever deleted, when a folder is made in the same base (platform/Leftovers.h).

#include <string>

namespace qst {

// "~_~" + tag + the process id, the thread id and the milliseconds of the clock modulo
// 1000, as decimal numbers one after the other.
std::string MakeEngineInstanceName(const std::string& tag);

class CEngineTempFolder {
public:
    explicit CEngineTempFolder(std::string instanceName);
    // Deletes the folder with everything in it.
    ~CEngineTempFolder();
    CEngineTempFolder(const CEngineTempFolder&) = delete;
    CEngineTempFolder& operator=(const CEngineTempFolder&) = delete;

    // Deletes the folder made before (with its contents), then makes a new one inside base
    // when base is an existing folder; otherwise there is none afterwards.
    void Recreate(const std::string& base);
    // Deletes the folder with everything in it; there is none afterwards.
    void Remove();

    // The folder; empty while there is none. The reference stays valid for the object's
    // life, so it can be bound once.
    const std::string& Path() const { return m_path; }
    const std::string& InstanceName() const { return m_instanceName; }

private:
    std::string m_instanceName;
    std::string m_path;
    // Open on the folder while it exists: its lock marks the folder as in use.
    int m_held = -1;
};

}  // namespace qst
