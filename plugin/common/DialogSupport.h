#pragma once

// What the plug-in dialogs share apart from their windows: the connect form, the help
// topic of each dialog and the layer that opens it, the files below a local folder, the
// first working folder of a project, and the one load of the project-tree cache per
// process.

#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"

namespace qst {

class CProjectTreeCache;

// The host's window that a view or dialog belongs to; null for none. Opaque here: only the
// front end knows what it is.
using HostWindow = void*;

// The top-level window of the host program, as the last call of the host's that named one
// gave it (the IDE's window handle: its X11 window id); null until then. The plug-in's windows
// that have no owner of their own stand over it (plugin/common/ui/HostWindowPlacement.h).
void NoteHostWindow(HostWindow window);
HostWindow NotedHostWindow();

// What a Connect To Server dialog shows and the user enters.
struct ConnectForm {
    std::string server;
    std::string port;
    int proxyType = 0;
    std::string proxyHost;
    std::string proxyPort;
    std::string proxyUser;
    std::string proxyPassword;
};

// The proxy fields of a form, and a form of the server, the port and a proxy.
inline ProxyTypeFields ProxyFieldsOf(const ConnectForm& form) {
    return {form.proxyHost, form.proxyPort, form.proxyUser, form.proxyPassword};
}
inline ConnectForm MakeConnectForm(const std::string& server, const std::string& port,
                                   int proxyType, const ProxyTypeFields& proxy) {
    return {server, port, proxyType, proxy.host, proxy.port, proxy.user, proxy.password};
}

// The help topic of a dialog id (sub-kind for the yes/no-to-all dialog only); 0 for an id
// without a topic.
int HelpTopicForDialog(unsigned id, int subKind = 0);

// Opens the help file at a topic; the front end gives one (a window's, or a test
// recorder), and without one a topic opens nowhere.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    virtual void OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) = 0;
};
void SetHelpViewer(IHelpViewer* viewer);
// The help file of the process (the front end sets it at start).
void SetHelpFilePath(const std::string& path);
const std::string& GetHelpFilePath();
// Opens the help file at the topic of the dialog id; returns the topic.
int ShowHelpTopicForDialog(unsigned id, HostWindow owner, int subKind = 0);

// Appends the full path of every file below the folder, by name, never following (nor
// listing) a link to a folder. False (nothing added) when the folder's search
// pattern would pass 259 characters; a sub-folder that long is skipped.
[[nodiscard]] bool CollectFolderFiles(const std::string& folder, std::vector<std::string>& files);

// Gives the project the local folder as working folder, unless the project already has
// one (its own or an ancestor's): true then, nothing changed. False when the cache file
// cannot be locked, its header read or its working folders written; the folder then holds
// in memory only, for this run.
[[nodiscard]] bool SetProjectWorkingFolder(CProjectTreeCache& cache, const std::string& projectPath,
                                           const std::string& folder);

// The folder a folder browser starts at: blanks around it dropped and trailing "/" removed,
// except from the root "/" itself.
std::string NormalisePickStartFolder(const std::string& start);
// A local folder typed or picked in a dialog is taken only as an absolute POSIX path
// without control characters (a relative path would land wherever the host happens to
// run). False with kTextFolderNotFullPath otherwise.
inline constexpr char kTextFolderNotFullPath[] =
    "The folder must be a full path beginning with \"/\", such as /home/user/work.";
[[nodiscard]] bool CheckLocalFolderPath(const std::string& folder, std::string& message);

// Sorts the values ascending, equal ones keeping their order, and fills order (emptied
// first) so that order[i] tells where the i-th sorted value stood.
void SortWithIndex(std::vector<unsigned>& values, std::vector<unsigned>& order);

// Appends, for each "/" of the server path from the left, the text before it ("$" written
// "$/"): the ancestors of the path, root first. The array is not emptied.
void SplitAncestorPaths(const std::string& serverPath, std::vector<std::string>& ancestors);

}  // namespace qst
