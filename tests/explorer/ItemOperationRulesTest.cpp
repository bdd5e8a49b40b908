// What the item dialogs do on OK and when their server trees load a project: the questions,
// the engine calls with their arguments, where the current project goes and which views are
// filled again, read from a log a stand-in dialog writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/CommentLimit.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "platform/LocalNames.h"
#include "tests/explorer/ExplorerHostDouble.h"

namespace qst {
namespace {

using test::EngineCall;

// Comments at the most a request carries (4096 bytes) and just past it in characters of three
// bytes: 1366 of them, far fewer than 4096 characters.
const std::string kFullComment(4096, 'c');
// A euro sign is U+20AC, three bytes in UTF-8, so the count decides which side of the limit the
// text falls on: 1365 characters make 4095 bytes and still fit, 1366 make 4098 and are two over. A
// check that counted characters instead of bytes would let the second through.
std::string EuroComment(std::size_t characters) {
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) {
        text += "\xE2\x82\xAC";
    }
    return text;
}

// The comma is put in only once the text holds something, so there is none at either end. An empty
// list gives an empty string, which Describe then leaves out of the line.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

// A call's arguments as the log shows them, whatever its kind.
struct CallFields {
    // Fields a kind of call does not fill keep their defaults, and Describe prints nothing for a
    // default. That is how one flat record can serve calls with quite different arguments.
    std::string kind;
    std::string path;
    std::vector<std::string> paths;
    std::string name;
    std::string newName;
    std::string destination;
    std::string label;
    std::string comment;
    bool destroy = false;
    bool removeLocal = false;
    std::vector<std::string> serverPaths;
    std::string source;
    bool recursive = false;
    bool branch = false;
    bool storeOnlyLatest = false;
    AddedFileType fileType = AddedFileType::autoDetect;
    // Filled only for a share by version, either with the number or with the words "by date".
    // Without a value nothing is printed.
    std::optional<std::string> atVersion;
    // Runs parallel to paths: entry i says whether paths[i] is a project. Describe prints these as
    // separate letters, p or f, at the end of the line.
    std::vector<bool> projects;
};

// Merges several lambdas into one callable for std::visit. The using line brings their call
// operators into one overload set; without it the call would be ambiguous between the bases.
template <class... Kinds>
struct Overloaded : Kinds... {
    using Kinds::operator()...;
};
// Lets Overloaded{...} deduce the lambda types from its arguments, since closure types have no
// names that could be written out.
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

// Flattens the variant by overload resolution: a lambda naming the exact type wins over the
// generic one at the end. A call type without its own lambda therefore still compiles and is
// logged as the bare word "other", with no arguments, so a new call needs a lambda here before a
// test can check its arguments.
CallFields FieldsOf(const EngineCall& call) {
    CallFields f;
    std::visit(Overloaded{
                   [&](const RenameItemCall& c) {
                       f.kind = "renameItem";
                       // The path is the project that holds the item, not the item itself; the
                       // item shows up in the old>new pair. Renaming old.txt in $/a reads
                       // "renameItem $/a old.txt>new.txt".
                       f.path = c.project;
                       f.name = c.oldName;
                       f.newName = c.newName;
                   },
                   [&](const RenameProjectCall& c) {
                       f.kind = "renameProject";
                       // Here too the path is the parent, so renaming $/a/b to c is logged as
                       // "renameProject $/a b>c".
                       f.path = c.parent;
                       f.name = c.oldName;
                       f.newName = c.newName;
                   },
                   [&](const DeleteProjectsCall& c) {
                       f.kind = "deleteProjects";
                       f.paths = c.projects;
                       f.destroy = c.destroy;
                   },
                   [&](const DeleteItemsCall& c) {
                       f.kind = "deleteItems";
                       f.paths = c.paths;
                       f.destroy = c.destroy;
                       f.removeLocal = c.removeLocal;
                   },
                   [&](const LabelItemCall& c) {
                       f.kind = "labelItem";
                       f.path = c.path;
                       f.label = c.label;
                       f.comment = c.comment;
                   },
                   [&](const LabelItemsCall& c) {
                       f.kind = "labelItems";
                       f.paths = c.paths;
                       f.label = c.label;
                       f.comment = c.comment;
                   },
                   [&](const BranchItemCall& c) {
                       f.kind = "branchItem";
                       f.path = c.path;
                       f.comment = c.comment;
                   },
                   [&](const MoveProjectCall& c) {
                       f.kind = "moveProject";
                       f.path = c.project;
                       f.destination = c.destination;
                   },
                   [&](const MoveFileCall& c) {
                       f.kind = "moveFile";
                       f.path = c.file;
                       f.destination = c.destination;
                   },
                   [&](const RefreshFileListCall& c) {
                       f.kind = "refreshFileList";
                       f.path = c.project;
                   },
                   [&](const CreateProjectCall& c) {
                       f.kind = "createProject";
                       f.path = c.parent;
                       // newName stays empty, and Describe adds the ">" whenever there is a name,
                       // so a creation reads "createProject $/a new>". The expected lines depend
                       // on that trailing sign.
                       f.name = c.name;
                       f.comment = c.comment;
                   },
                   [&](const RefreshProjectCall& c) {
                       f.kind = "refreshProject";
                       f.path = c.project;
                   },
                   [&](const RefreshProjectTreeCall& c) {
                       f.kind = "refreshProjectTree";
                       f.path = c.project;
                       // The flag for every level shares the word "recursive" with the folder and
                       // share calls, which tells a full tree read from a read of one level.
                       f.recursive = c.everyLevel;
                   },
                   [&](const AddFilesCall& c) {
                       f.kind = "addFiles";
                       f.paths = c.localFiles;
                       // Local files and server paths are two lists. They are printed apart, the
                       // second after "as", so a test sees both the spelling on disk and the bytes
                       // sent to the server.
                       f.serverPaths = c.serverPaths;
                       f.storeOnlyLatest = c.storeOnlyLatest;
                       f.fileType = c.fileType;
                       f.comment = c.comment;
                   },
                   [&](const AddFolderCall& c) {
                       f.kind = "addFolder";
                       f.path = c.project;
                       f.source = c.folder;
                       f.recursive = c.recursive;
                       f.storeOnlyLatest = c.storeOnlyLatest;
                       f.fileType = c.fileType;
                       f.comment = c.comment;
                   },
                   [&](const ShareItemsCall& c) {
                       f.kind = "shareItems";
                       f.path = c.target;
                       f.paths = c.sources;
                       f.branch = c.branch;
                   },
                   [&](const ShareProjectCall& c) {
                       f.kind = "shareProject";
                       // The path is the project the share creates, while source is the existing
                       // one, printed after "from". Sharing $/q into $/a as n reads "shareProject
                       // $/a/n from $/q".
                       f.path = c.newProject;
                       f.source = c.source;
                       f.branch = c.branch;
                       f.recursive = c.recursive;
                       f.comment = c.comment;
                   },
                   [&](const ShareProjectByVersionCall& c) {
                       f.kind = "shareProjectByVersion";
                       f.path = c.newProject;
                       f.source = c.source;
                       f.branch = c.branch;
                       f.recursive = c.recursive;
                       f.comment = c.comment;
                       // Only the version number is kept. A share by date logs the fixed words "by
                       // date", so the date itself is not compared by any test that reads the log.
                       f.atVersion =
                           c.byVersion ? "version=" + std::to_string(c.version) : "by date";
                   },
                   [&](const RecoverItemsCall& c) {
                       f.kind = "recoverItems";
                       f.paths = c.paths;
                       f.projects = c.projects;
                   },
                   [&](const PurgeItemsCall& c) {
                       f.kind = "purgeItems";
                       f.paths = c.paths;
                   },
                   [&](const auto&) { f.kind = "other"; },
               },
               call);
    return f;
}

// Prints the kind and then the filled fields in a fixed order, which the expected strings must
// follow. A labelItems call with paths $/a/x and $/a/y and label " v1" becomes "labelItems
// $/a/x,$/a/y label= v1"; the blank after the equals sign belongs to the label.
std::string Describe(const EngineCall& engineCall) {
    const CallFields call = FieldsOf(engineCall);
    std::string text = call.kind;
    // Puts the separating space in front of a value and skips empty ones, so absent fields leave
    // no double spaces and the line has no trailing space.
    const auto add = [&](const std::string& value) {
        if (!value.empty()) {
            text += " " + value;
        }
    };
    add(call.path);
    add(Joined(call.paths));
    add(call.name.empty() ? "" : call.name + ">" + call.newName);
    add(call.destination.empty() ? "" : "to " + call.destination);
    add(call.label.empty() ? "" : "label=" + call.label);
    add(call.comment.empty() ? "" : "comment=" + call.comment);
    add(call.destroy ? "destroy" : "");
    add(call.removeLocal ? "removeLocal" : "");
    add(call.serverPaths.empty() ? "" : "as " + Joined(call.serverPaths));
    add(call.source.empty() ? "" : "from " + call.source);
    add(call.recursive ? "recursive" : "");
    add(call.branch ? "branch" : "");
    add(call.storeOnlyLatest ? "latest" : "");
    // autoDetect is the default and stays silent, so a missing type= means automatic detection.
    // Other types appear as the enum's number: the tests expect type=1 for binary and type=2 for
    // text, so renumbering the enum changes those lines.
    add(call.fileType != AddedFileType::autoDetect
            ? "type=" + std::to_string(static_cast<int>(call.fileType))
            : "");
    add(call.atVersion.value_or(""));
    // One letter per path in the order of the paths: a file followed by a project gives "f p".
    for (std::size_t index = 0; index < call.projects.size(); ++index) {
        add(call.projects[index] ? "p" : "f");
    }
    return text;
}

using Log = std::vector<std::string>;
using Answers = std::deque<test::CRecordedCalls::Answer>;

// The explorer and the dialog at once, over a real cache, as a log of what a flow asked:
// the questions and boxes, the locks, the engine calls, the views, and where the current
// project went and which project's sub-projects were forgotten, at the moment they changed.
class CFlowLog final : public test::CExplorerHostDouble,
                       public IItemDialogUi,
                       public IAddFileUi,
                       public IShareUi {
public:
    // Starts with $/a, $/a/b and $/q in the cache and $/a as the current project, which is what
    // most expected paths are built on. The hook sees the engine calls as they happen, fails the
    // test if one arrives while no lock is held, and logs the rest of the story in order. It
    // captures this, so the object has to stay where it was built.
    CFlowLog() {
        cache.AddProject("$/", "a");
        cache.AddProject("$/a", "b");
        cache.AddProject("$/", "q");
        SetCurrent("$/a");
        calls.onCall = [this](const EngineCall& call) {
            EXPECT_TRUE(locked) << "an engine call outside a lock";
            Note(Describe(call));
        };
    }

    // Answers both the yes/no message boxes and the offer of a working folder, so one case cannot
    // say yes to the first and no to the second.
    bool answerYes = true;
    // The dialogs' answers: none stands for Cancel.
    std::optional<AddFilesChoices> comment = AddFilesChoices{.byFieldName = ByFieldName{},
                                                             .comment = "c",
                                                             .storeOnlyLatest = true,
                                                             .fileType = AddedFileType::text};
    // Empty to begin with, unlike the two answers beside it, so asking about a folder counts as
    // Cancel until a test fills it in.
    std::optional<AddFolderChoices> folderChoices;
    std::optional<ShareNameChoices> shareName = ShareNameChoices{"n", "why", false};

    // The current project, set without a line.
    void SetCurrent(const std::string& path) {
        cache.SetCurrentProject(path);
        m_current = path;
    }
    // A project whose sub-projects count as read; a line when the flow forgets them.
    void WatchLoaded(const std::string& parent, const std::string& name) {
        cache.AddProject(parent, name);
        const std::string path = ChildServerPath(parent, name);
        cache.SetProjectTreeLoaded(path);
        m_watched.push_back(path);
    }
    // The log once the flow returned.
    const Log& Finished() {
        Watch();
        return log;
    }

    // Looks for changes before adding the line, so a change stands in front of the first event
    // that followed it. In the rename of the current project "current=$/a/c" comes after "}" and
    // before "rebuild $/a": the project moved once the lock was released and before the views were
    // filled.
    void Note(const std::string& line) override {
        Watch();
        log.push_back(line);
    }
    IFrameForFlows& Views() override { return *this; }
    // A second guard beside the one in the constructor: this one catches a worker started outside
    // a lock even if its steps make no engine call.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        EXPECT_TRUE(locked) << "a worker outside a lock";
        return CExplorerHostDouble::Run(steps);
    }

    // The dialog's side.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        // The combination of icon and buttons chooses the word in the log. A yes/no question is
        // "ask" and an error with OK is "error"; anything else is written as "box" with both
        // numbers, so a box of the wrong kind fails the comparison instead of passing for the
        // right one.
        if (icon == MessageBoxIcon::question && buttons == MessageBoxButtons::yesNo) {
            Note("ask " + text);
            return answerYes ? MessageBoxResult::yes : MessageBoxResult::no;
        }
        if (icon == MessageBoxIcon::error && buttons == MessageBoxButtons::ok) {
            Note("error " + text);
        } else {
            Note("box " + std::to_string(static_cast<int>(icon)) + "/" +
                 std::to_string(static_cast<int>(buttons)) + " " + text);
        }
        return MessageBoxResult::ok;
    }
    void RefuseName(const std::string& message) override { Note("refuse " + message); }
    // Runs the work at once and hands its status back, so the lines between the braces are exactly
    // what happened under the lock. Because Note watches first, a change made before locking is
    // logged ahead of "{", and one made inside ahead of "}".
    int Locked(const std::function<int()>& work) override {
        Note("{");
        locked = true;
        const int status = work();
        locked = false;
        Note("}");
        return status;
    }
    void RebuildDialogItem(const std::string& path) override { Note("own " + path); }
    // Logs what the dialog would be told: the name of the last file, the server path of the first,
    // and "one" when a single file is left. The name and the path can therefore belong to
    // different files.
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override {
        Note("comment " + lastName + " " + firstServerPath + (singleFile ? " one" : ""));
        return comment;
    }
    std::optional<AddFolderChoices> AskAddFolder(const std::string& /*folder*/,
                                                 const std::string& project) override {
        Note("add folder into " + project);
        return folderChoices;
    }
    bool OfferWorkingFolder(const std::string& /*folder*/, const std::string& project) override {
        Note("offer for " + project);
        return answerYes;
    }
    void RelistFolder() override { Note("relist"); }
    std::optional<ShareNameChoices> AskShareName(const std::string& proposed) override {
        Note("name? " + proposed);
        return shareName;
    }
    void RefillShareList() override { Note("share list"); }

private:
    // Writes to the log directly, because going through Note would call back into this method. The
    // remembered path is replaced as soon as a difference is seen, so one move gives one line.
    void Watch() {
        if (cache.GetCurrentProject() != m_current) {
            m_current = cache.GetCurrentProject();
            log.push_back("current=" + m_current);
        }
        // The loop header has no increment because erase already returns the next position;
        // stepping on as well would skip an entry. Dropping the path also means a forgotten
        // project is reported once and not again at every later line.
        for (auto path = m_watched.begin(); path != m_watched.end();) {
            if (cache.IsProjectTreeLoaded(*path) == 0) {
                log.push_back("forget " + *path);
                path = m_watched.erase(path);
            } else {
                ++path;
            }
        }
    }

    bool locked = false;
    std::string m_current;
    std::vector<std::string> m_watched;
};

TEST(ItemOperationRulesTest, Rename) {
    // With 260 characters the name alone is longer than the paths the flow accepts, whatever
    // project stands in front of it.
    const std::string longName(260, 'n');
    std::string projectRefusal;
    // Takes the refusal text from the checker itself, so the case below compares what the dialog
    // shows with the rule's own wording and not with a copy. The assertion also makes sure the
    // sample name really is invalid.
    ASSERT_FALSE(CClientUiTools::IsValidProjectName("a/b", projectRefusal));
    struct Case {
        const char* what;
        RenameInput input;
        int status;
        bool closes;
        Log log;
    };
    // Three starting points. The first flag separates a listed entry from the project itself, the
    // second flag marks the entry as a sub-project. For a listed entry the call's parent is the
    // fourth field, $/a; for the project itself it is the fifth, also $/a, with the old name b.
    const RenameInput file{true, "old.txt", false, "$/a", "$/", "a", "new.txt"};
    const RenameInput sub{true, "sub", true, "$/a", "$/", "a", "sub2"};
    const RenameInput project{false, "", false, "$/a/b", "$/a", "b", "c"};
    // Takes the input by value, so changing the typed name leaves the shared samples as they are
    // for the following cases.
    const auto with = [](RenameInput input, const std::string& name) {
        input.name = name;
        return input;
    };
    // What a refusal by the server leaves differs by kind: a file or a sub-project still gets its
    // list refilled, but the tree is not rebuilt, and the current project gets neither. In all
    // three the dialog closes. A name that fails the checks before sending keeps the dialog open
    // and reaches neither the lock nor the engine.
    const Case cases[] = {
        {"a file", file, 0, true, {"{", "renameItem $/a old.txt>new.txt", "}", "refill"}},
        {"a file the server refused",
         file,
         1,
         true,
         {"{", "renameItem $/a old.txt>new.txt", "}", "refill"}},
        {"a sub-project",
         sub,
         0,
         true,
         {"{", "renameProject $/a sub>sub2", "}", "rebuild $/a", "refill"}},
        {"a sub-project the server refused",
         sub,
         1,
         true,
         {"{", "renameProject $/a sub>sub2", "}", "refill"}},
        {"a bad file name", with(file, "b."), 0, false, {"refuse Invalid file name: b."}},
        {"a file path too long",
         with(file, longName),
         0,
         false,
         {"failure " + RenameTooLongText("$/a/" + longName)}},
        {"the current project",
         project,
         0,
         true,
         {"{", "renameProject $/a b>c", "}", "current=$/a/c", "rebuild $/a", "fill $/a/c",
          "refill"}},
        {"the current project, refused by the server",
         project,
         1,
         true,
         {"{", "renameProject $/a b>c", "}"}},
        {"a bad project name", with(project, "a/b"), 0, false, {"refuse " + projectRefusal}},
        {"a project path too long",
         with(project, longName),
         0,
         false,
         {"failure " + RenameTooLongText("$/a/" + longName)}},
        // A typed name goes to the server in Windows-1252; the old name the field still
        // shows is the server's already, even when its bytes happen to be UTF-8.
        {"a typed file name",
         with(file, "cr\xC3\xA8me.txt"),
         0,
         true,
         {"{", "renameItem $/a old.txt>cr\xE8me.txt", "}", "refill"}},
        {"the name left as the field shows it",
         RenameInput{true, "\xC3\xA9.txt", false, "$/a", "$/", "a", "\xC3\xA9.txt"},
         0,
         true,
         {"{", "renameItem $/a \xC3\xA9.txt>\xC3\xA9.txt", "}", "refill"}},
        {"a file name the server cannot hold",
         with(file, "\xE6\xBC\xA2.txt"),
         0,
         false,
         {"refuse " + platform::UnsendableNameText("\xE6\xBC\xA2.txt")}},
        {"a typed project name",
         with(project, "\xC3\xA9t\xC3\xA9"),
         0,
         true,
         {"{", "renameProject $/a b>\xE9t\xE9", "}", "current=$/a/\xE9t\xE9", "rebuild $/a",
          "fill $/a/\xE9t\xE9", "refill"}},
    };
    // A fresh host for every case, because cache, current project and log would otherwise carry
    // over into the next one.
    for (const Case& c : cases) {
        CFlowLog host;
        host.calls.script = {{c.status, false}};
        // The same object is passed as the explorer and as the dialog, which is what puts the
        // events of both sides in one sequence.
        EXPECT_EQ(RenameOnOk(c.input, host, host), c.closes) << c.what;
        EXPECT_EQ(host.Finished(), c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, Delete) {
    const std::string ask = std::string("ask ") + kDeleteQuestion;
    struct Case {
        const char* what;
        DeleteInput input;
        std::string current;
        bool yes;
        int status;
        bool closes;
        // Lists the paths the flow asked to delete, whatever the server answered: the refused
        // cases expect them too. A caller cannot take this list as proof that the items are gone.
        Log deleted;
        Log log;
    };
    // Three ways to name the victims. Names with an empty project are taken below the current one,
    // so x becomes $/a/x; names with a project are taken below that, so p becomes $/b/p; with no
    // names at all the text itself is the path, $/a/b.
    const DeleteInput files{{"x", "y"}, false, "", "\"x\" \"y\"", false};
    const DeleteInput sub{{"p"}, true, "$/b", "\"p\"", false};
    const DeleteInput project{{}, false, "", "$/a/b", false};
    DeleteInput destroyed = project;
    destroyed.destroy = true;
    // The parent is given as "$" without its slash. The child path is computed with
    // ChildServerPath to match the flow's, while the tree is expected to be rebuilt under the name
    // "$/".
    DeleteInput root = sub;
    root.project = "$";
    // No names and the root as text: the question is still asked, but even after a yes nothing is
    // deleted and the dialog stays open.
    DeleteInput bare = project;
    bare.text = "$/";
    // Files and projects differ after a refusal: the file list is refilled even with status 1,
    // while a kept project changes no view. When the views stand inside the doomed project, as in
    // $/a/b/c under $/a/b, they move to the parent $/a before the lock is taken, so they are not
    // left on a path that is about to vanish.
    const Case cases[] = {
        {"declined", files, "$/a", false, 0, false, {}, {ask}},
        {"files of the current project",
         files,
         "$/a",
         true,
         1,
         true,
         {"$/a/x", "$/a/y"},
         {ask, "{", "deleteItems $/a/x,$/a/y removeLocal", "}", "refill"}},
        {"a sub-project of a project given",
         sub,
         "$/a",
         true,
         0,
         true,
         {"$/b/p"},
         {ask, "{", "deleteProjects $/b/p", "}", "rebuild $/b", "refill"}},
        {"a sub-project the server kept",
         sub,
         "$/a",
         true,
         1,
         true,
         {"$/b/p"},
         {ask, "{", "deleteProjects $/b/p", "}"}},
        {"a sub-project of the root",
         root,
         "$/a",
         true,
         0,
         true,
         {ChildServerPath("$", "p")},
         {ask, "{", "deleteProjects " + ChildServerPath("$", "p"), "}", "rebuild $/", "refill"}},
        {"the project the views are in",
         project,
         "$/a/b/c",
         true,
         0,
         true,
         {"$/a/b"},
         {ask, "current=$/a", "fill $/a", "{", "deleteProjects $/a/b", "}", "rebuild $/a",
          "refill"}},
        {"a project the views are not in",
         project,
         "$/z",
         true,
         0,
         true,
         {"$/a/b"},
         {ask, "{", "deleteProjects $/a/b", "}", "rebuild $/a", "refill"}},
        {"a project the server kept",
         project,
         "$/z",
         true,
         1,
         true,
         {"$/a/b"},
         {ask, "{", "deleteProjects $/a/b", "}"}},
        {"destroyed",
         destroyed,
         "$/z",
         true,
         0,
         true,
         {"$/a/b"},
         {std::string("ask ") + kDestroyQuestion, "{", "deleteProjects $/a/b destroy", "}",
          "rebuild $/a", "refill"}},
        {"the root alone", bare, "$/z", true, 0, false, {}, {ask}},
    };
    for (const Case& c : cases) {
        CFlowLog host;
        host.SetCurrent(c.current);
        host.answerYes = c.yes;
        // Switched on for all the cases, yet "removeLocal" appears for files only; the call that
        // deletes projects has no such argument in the log.
        host.settings.SetRemoveLocalAfterDelete(1);
        host.calls.script = {{c.status, false}};
        const DeleteOutcome outcome = DeleteOnOk(c.input, host, host);
        EXPECT_EQ(outcome.close, c.closes) << c.what;
        EXPECT_EQ(outcome.deleted, c.deleted) << c.what;
        EXPECT_EQ(host.Finished(), c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, Label) {
    struct Case {
        const char* what;
        LabelInput input;
        int status;
        bool closes;
        Log log;
    };
    // A missing label is turned away silently, while a comment that is too long gets an error box;
    // both keep the dialog open. A label is sent as typed, with its leading blank. The list is
    // refilled after files or a sub-project were labelled, but not after a refusal and not for the
    // current project itself.
    const Case cases[] = {
        {"no label", {{"x"}, false, "", "why"}, 0, false, {}},
        {"a comment a request cannot carry: nothing labelled, the dialog stays",
         {{}, false, "v1", EuroComment(1366)},
         0,
         false,
         {"error " + CommentRefusal(EuroComment(1366))}},
        {"a comment as long as a request carries",
         {{}, false, "v1", kFullComment},
         0,
         true,
         {"{", "labelItem $/a label=v1 comment=" + kFullComment, "}"}},
        {"the current project",
         {{}, false, "v1", "why"},
         0,
         true,
         {"{", "labelItem $/a label=v1 comment=why", "}"}},
        {"files",
         {{"x", "y"}, false, " v1", ""},
         0,
         true,
         {"{", "labelItems $/a/x,$/a/y label= v1", "}", "refill"}},
        {"files the server refused",
         {{"x", "y"}, false, "v1", ""},
         1,
         true,
         {"{", "labelItems $/a/x,$/a/y label=v1", "}"}},
        {"a sub-project",
         {{"p"}, true, "v1", ""},
         0,
         true,
         {"{", "labelItem $/a/p label=v1", "}", "refill"}},
    };
    for (const Case& c : cases) {
        CFlowLog host;
        host.calls.script = {{c.status, false}};
        EXPECT_EQ(LabelOnOk(c.input, host, host), c.closes) << c.what;
        EXPECT_EQ(host.Finished(), c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, BranchStopsAtTheFirstFailureOrCancel) {
    const BranchInput input{{"$/a/x", "$/a/y", "$/a/z"}, "$/a", "why"};
    struct Case {
        const char* what;
        // Scripted answers are used up one per engine call, as a status and a cancelled flag.
        // Calls beyond the end of the script succeed, so an empty script means that everything
        // works.
        Answers results;
        Log log;
    };
    // All the items are branched under one lock, and the file list is read again under a second
    // one only when the whole run got through. {0, true} is a cancel with a status of success and
    // still stops the loop, so the status alone is not enough to decide whether to go on.
    const Case cases[] = {
        {"all branched",
         {},
         {"{", "branchItem $/a/x comment=why", "branchItem $/a/y comment=why",
          "branchItem $/a/z comment=why", "}", "{", "refreshFileList $/a", "}", "refill"}},
        {"the second failed",
         {{0, false}, {1, false}},
         {"{", "branchItem $/a/x comment=why", "branchItem $/a/y comment=why", "}"}},
        {"the first cancelled", {{0, true}}, {"{", "branchItem $/a/x comment=why", "}"}},
    };
    for (const Case& c : cases) {
        CFlowLog host;
        host.calls.script = c.results;
        EXPECT_TRUE(BranchOnOk(input, host, host)) << c.what;
        EXPECT_EQ(host.Finished(), c.log) << c.what;
    }
    // A comment a request cannot carry branches nothing and keeps the dialog open.
    CFlowLog host;
    // One byte over the limit, the closest neighbour of the longest comment that is accepted.
    const std::string tooLong(4097, 'c');
    EXPECT_FALSE(BranchOnOk({{"$/a/x"}, "$/a", tooLong}, host, host));
    EXPECT_EQ(host.Finished(), (Log{"error " + CommentRefusal(tooLong)}));
}

TEST(ItemOperationRulesTest, Move) {
    struct Case {
        const char* what;
        MoveInput input;
        Answers results;
        Log log;
    };
    // Unlike branching, a refused file does not stop the move: y is still tried after x failed. A
    // cancel does stop it. Either way the file list is read again and refilled, since some files
    // may have moved already.
    const MoveInput files{{"$/a/x", "$/a/y"}, false, "$/d"};
    // A moved project brings both ends up to date: the old parent is rebuilt first, then the
    // destination, and the destination itself becomes the current project. For a sub-project the
    // file list of the old parent is read again as well. A refused move of the current project
    // touches nothing.
    const Case cases[] = {
        {"files, one refused",
         files,
         {{1, false}},
         {"{", "moveFile $/a/x to $/d", "moveFile $/a/y to $/d", "}", "forget $/d", "{",
          "refreshFileList $/a", "}", "refill"}},
        {"files, the first cancelled",
         files,
         {{1, true}},
         {"{", "moveFile $/a/x to $/d", "}", "forget $/d", "{", "refreshFileList $/a", "}",
          "refill"}},
        {"a sub-project",
         {{"$/a/p"}, true, "$/d"},
         {},
         {"{", "moveProject $/a/p to $/d", "}", "rebuild $/a", "rebuild $/d", "current=$/d",
          "fill $/d", "forget $/d", "{", "refreshFileList $/a", "}", "refill"}},
        {"the current project",
         {{}, false, "$/d"},
         {},
         {"{", "moveProject $/a to $/d", "}", "rebuild $/", "rebuild $/d", "current=$/d",
          "fill $/d", "refill"}},
        {"the current project, refused",
         {{}, false, "$/d"},
         {{1, false}},
         {"{", "moveProject $/a to $/d", "}"}},
    };
    for (const Case& c : cases) {
        CFlowLog host;
        // Makes $/d a project whose sub-projects count as read, so that a "forget $/d" line can
        // appear. Without this the tests could not tell whether the flow dropped the outdated
        // list.
        host.WatchLoaded("$/", "d");
        host.calls.script = c.results;
        MoveOnOk(c.input, host, host);
        EXPECT_EQ(host.Finished(), c.log) << c.what;
    }
}

// ---- The dialogs over the explorer ---------------------------------------------------------

// The tests' cache has no file to keep its working folders in.
const char kNoCacheFileLine[] = "failure Invalid parameter on Lock()";

// The log without the lines that begin with prefix.
Log Without(const Log& log, const std::string& prefix) {
    Log kept;
    for (const std::string& line : log) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix. A line that merely contains the text further on is kept.
        if (line.rfind(prefix, 0) != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST(ItemOperationRulesTest, CreateProject) {
    struct Case {
        const char* what;
        CreateProjectInput input;
        int status;
        std::optional<std::string> created;
        Log log;
    };
    // The limit applies to the whole path: 256 characters of name plus "$/a/" in front are refused
    // before any lock is taken.
    const std::string longName(256, 'n');
    std::string refusal;
    ASSERT_FALSE(CClientUiTools::IsValidProjectName("x/y", refusal));
    // An empty parent means the current project. The path handed back is in the server's bytes, so
    // a name typed as UTF-8 C3 A9 comes back as the single byte E9. No path comes back when a
    // check or the server refuses.
    const Case cases[] = {
        {"below the current project",
         {"", "new", "why"},
         0,
         "$/a/new",
         {"{", "createProject $/a new>", "}"}},
        {"below a given parent",
         {"$/q", "new", ""},
         0,
         "$/q/new",
         {"{", "createProject $/q new>", "}"}},
        {"refused by the server",
         {"", "new", ""},
         30011,
         std::nullopt,
         {"{", "createProject $/a new>", "}"}},
        {"a name that is no project name", {"", "x/y", ""}, 0, std::nullopt, {"error " + refusal}},
        {"a comment a request cannot carry",
         {"", "new", std::string(5000, 'c')},
         0,
         std::nullopt,
         {"error " + CommentRefusal(std::string(5000, 'c'))}},
        {"a path too long",
         {"", longName, ""},
         0,
         std::nullopt,
         {"failure " + CreateProjectTooLongText("$/a/" + longName)}},
        {"a typed name, sent in Windows-1252",
         {"", "\xC3\xA9t\xC3\xA9", ""},
         0,
         "$/a/\xE9t\xE9",
         {"{", "createProject $/a \xE9t\xE9>", "}"}},
        {"a name the server cannot hold",
         {"", "\xE6\xBC\xA2", ""},
         0,
         std::nullopt,
         {"error " + platform::UnsendableNameText("\xE6\xBC\xA2")}},
    };
    for (const Case& c : cases) {
        CFlowLog flow;
        flow.calls.script = {{c.status}};
        EXPECT_EQ(CreateProjectOnOk(c.input, flow, flow), c.created) << c.what;
        // The comment goes with the call; the name is shown as renamed from nothing.
        Log expected = c.log;
        // The second line is the engine call, right after "{". The size check leaves alone the
        // case with the comment of 5000 bytes, whose log is a single error line and has no call to
        // extend.
        if (!c.input.comment.empty() && expected.size() > 1) {
            expected[1] += " comment=" + c.input.comment;
        }
        EXPECT_EQ(flow.log, expected) << c.what;
    }
    CFlowLog flow;
    // The tree is rebuilt at the parent of the new project, $/q, while the list is filled for the
    // project the explorer is in, $/a. Creating a project elsewhere does not move the user there.
    RefreshViewsAfterCreate("$/q/new", flow, flow);
    EXPECT_EQ(flow.log, (Log{"rebuild $/q", "fill $/a above", "refill"}));
}

// The option decides whether the server is asked: 0 reads a project the first time, 1 every time,
// 2 not at all. The second question is whether the user selected or expanded the node, which
// matters when the read fails.
TEST(ItemOperationRulesTest, TheDialogTreesLoadAProjectByTheAutoRefreshOption) {
    struct Case {
        const char* what;
        int option;
        bool fetched;
        bool expanded;
        int status;
        Log log;
    };
    // A full load reads one level from the server, then renews the dialog's own tree before the
    // explorer's and fills the explorer's list last.
    const Log fetchAndFollow = {"{",         "refreshProject $/a/b", "}",
                                "own $/a/b", "rebuild $/a/b",        "fill $/a above"};
    const Log fetchOnly = {"{", "refreshProject $/a/b", "}"};
    // A failed read is handled by what the user did. After a selection the views still follow what
    // the cache holds; after an expansion the flow ends with the call. Option 2 skips the server
    // and the explorer and redraws just the dialog's node.
    const Case move[] = {
        {"first time, never read, selected", 0, false, false, 0, fetchAndFollow},
        {"first time, read before", 0, true, false, 0, {}},
        {"every time, read before, expanded", 1, true, true, 0, fetchAndFollow},
        {"never: the cache's item only", 2, false, false, 0, {"own $/a/b"}},
        {"a failed read after a selection still follows the cache", 1, true, false, 7,
         fetchAndFollow},
        {"a failed read after an expansion changes nothing", 1, true, true, 7, fetchOnly},
    };
    for (const Case& c : move) {
        CFlowLog flow;
        if (c.fetched) {
            flow.cache.SetProjectTreeLoaded("$/a/b");
        }
        flow.calls.script = {{c.status}};
        LoadMoveTreeProject("$/a/b", c.expanded, c.option, flow, flow);
        EXPECT_EQ(flow.log, c.log) << "move: " << c.what;
    }
    // Share follows ShareTreeLoadFor: a selection refills the explorer's list too, and
    // nothing starts while the dialog runs a call.
    CFlowLog share;
    LoadShareTreeProject("$/a/b", false, 0, false, share, share);
    Log withList = fetchAndFollow;
    withList.push_back("refill");
    EXPECT_EQ(share.log, withList);
    CFlowLog busy;
    LoadShareTreeProject("$/a/b", false, 1, true, busy, busy);
    EXPECT_TRUE(busy.log.empty());
    // Select project reads only what was never read, whatever the option.
    const Case select[] = {
        {"never read, selected", 0, false, false, 0, fetchAndFollow},
        {"read before", 1, true, false, 0, {}},
        {"never read, expanded, failed", 0, false, true, 7, fetchOnly},
    };
    for (const Case& c : select) {
        CFlowLog flow;
        if (c.fetched) {
            flow.cache.SetProjectTreeLoaded("$/a/b");
        }
        flow.calls.script = {{c.status}};
        // The option column is not used here, as this function takes no such argument; it is
        // filled because the cases share one struct. The third argument says whether the dialog is
        // already running a call, which the last check below sets to true.
        FetchSelectProjectTree("$/a/b", c.expanded, false, flow, flow);
        EXPECT_EQ(flow.log, c.log) << "select: " << c.what;
    }
    CFlowLog running;
    FetchSelectProjectTree("$/a/b", false, true, running, running);
    EXPECT_TRUE(running.log.empty());
}

// The current project is $/a throughout. An empty destination, the project itself and its own
// descendant $/a/b are turned down, since a project cannot be moved into its own subtree; the
// sibling $/q is accepted.
TEST(ItemOperationRulesTest, MoveOkNeedsADestinationTheProjectMayGoTo) {
    CFlowLog flow;
    EXPECT_FALSE(IsMoveOkEnabled("", flow));
    EXPECT_FALSE(IsMoveOkEnabled("$/a", flow));
    EXPECT_FALSE(IsMoveOkEnabled("$/a/b", flow));
    EXPECT_TRUE(IsMoveOkEnabled("$/q", flow));
}

TEST(ItemOperationRulesTest, ShareListsWhatTheTargetLacks) {
    CFlowLog flow;
    for (const char* name : {"x.txt", "Y.c", "z.txt"}) {
        flow.cache.AddItem("$/q", name);
    }
    // Spelled in capitals on purpose: x.txt in $/q must count as present in $/a, so names are
    // compared without regard to case.
    flow.cache.AddItem("$/a", "X.TXT");
    const auto names = [&](const std::string& filter) {
        std::vector<std::string> listed;
        for (const ShareListEntry& entry : ShareListEntries(flow.cache, "$/a", "$/q", filter)) {
            listed.push_back(entry.name);
        }
        return listed;
    };
    // x.txt is missing because the target has it, and Y.c keeps its own spelling. With the text
    // filter Y.c falls out as well and z.txt alone is left.
    EXPECT_EQ(names("All Files (*.*)"), (std::vector<std::string>{"Y.c", "z.txt"}));
    EXPECT_EQ(names("Text (*.txt)"), (std::vector<std::string>{"z.txt"}));
    // A source project that is not in the cache gives an empty list rather than an error.
    EXPECT_TRUE(ShareListEntries(flow.cache, "$/a", "$/missing", "All Files (*.*)").empty());
}

TEST(ItemOperationRulesTest, ShareFilesAndProjects) {
    {
        CFlowLog flow;
        // The first path is the target and the second the source. After the share the explorer's
        // list is refilled, then the file list of the source $/q is read again under a second
        // lock, and only then is the dialog's own list filled, so it works from fresh entries.
        ShareFilesOnOk({"$/a", "$/q", {"x.txt", "y.c"}, true}, flow, flow, flow);
        EXPECT_EQ(flow.log, (Log{"{", "shareItems $/a $/q/x.txt,$/q/y.c branch", "}", "refill", "{",
                                 "refreshFileList $/q", "}", "share list"}));
        CFlowLog none;
        // With no file names the flow ends before any lock, and not even a view is refilled.
        ShareFilesOnOk({"$/a", "$/q", {}, false}, none, none, none);
        EXPECT_TRUE(none.log.empty());
    }
    struct Case {
        const char* what;
        ShareProjectInput input;
        std::optional<ShareNameChoices> name;
        int status;
        Log log;
    };
    ShareProjectInput plain;
    plain.source = "$/q";
    plain.target = "$/a";
    ShareProjectInput version = plain;
    version.versionMode = true;
    version.version = 3;
    ShareProjectInput below = plain;
    // Turns the direction round: $/a is to be shared into its own child $/a/b. Done recursively
    // the project would contain itself, which is refused; a share of one level is allowed.
    below.source = "$/a";
    below.target = "$/a/b";
    // The proposed name is the last part of the source path. The share and the reading of the
    // target's tree happen under the same lock, and the views follow after it.
    const Log shared = {"name? q",
                        "{",
                        "shareProject $/a/n comment=why from $/q",
                        "refreshProjectTree $/a",
                        "}",
                        "own $/a",
                        "rebuild $/a",
                        "fill $/a above"};
    // The name is asked for before anything else is checked, so even a share that is refused
    // starts with "name?". A scripted failure of the share call also skips the tree read, which is
    // why no second answer is needed.
    const Case cases[] = {
        {"under the name given", plain, ShareNameChoices{"n", "why", false}, 0, shared},
        {"cancelled at the name", plain, std::nullopt, 0, {"name? q"}},
        {"refused by the server: no tree read, no views",
         plain,
         ShareNameChoices{"n", "why", false},
         9,
         {"name? q", "{", "shareProject $/a/n comment=why from $/q", "}"}},
        {"at a version",
         version,
         ShareNameChoices{"n", "", false},
         0,
         {"name? q", "{", "shareProjectByVersion $/a/n from $/q version=3",
          "refreshProjectTree $/a", "}", "own $/a", "rebuild $/a", "fill $/a above"}},
        {"under a name typed here: sent in the server's bytes",
         plain,
         ShareNameChoices{"caf\xC3\xA9", "", false},
         0,
         {"name? q", "{", "shareProject $/a/caf\xE9 from $/q", "refreshProjectTree $/a", "}",
          "own $/a", "rebuild $/a", "fill $/a above"}},
        {"under a name the server cannot hold: refused, nothing sent",
         plain,
         ShareNameChoices{"\xE6\xBC\xA2", "", false},
         0,
         {"name? q", "refuse " + platform::UnsendableNameText("\xE6\xBC\xA2")}},
        {"recursively below itself",
         below,
         ShareNameChoices{"a", "", true},
         0,
         {"name? a", "failure " + std::string(kShareUnderDescendantText)}},
        {"below itself, not recursively",
         below,
         ShareNameChoices{"a", "", false},
         0,
         {"name? a", "{", "shareProject $/a/b/a from $/a", "refreshProjectTree $/a/b", "}",
          "own $/a/b", "rebuild $/a/b", "fill $/a above"}},
    };
    for (const Case& c : cases) {
        CFlowLog flow;
        flow.shareName = c.name;
        // Holds one answer, for the share itself. The tree read that follows a success finds the
        // script used up and succeeds.
        flow.calls.script = {{c.status}};
        ShareProjectOnOk(c.input, flow, flow, flow);
        EXPECT_EQ(flow.log, c.log) << c.what;
    }
}

// A fresh local folder, removed with what it holds afterwards.
class CLocalFolder {
public:
    CLocalFolder() {
        // mkdtemp writes the generated letters over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qst-items-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~CLocalFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(ItemOperationRulesTest, AddFiles) {
    // Supplies a unique path; the files named below are not created in it. The flow is tested on
    // names and paths alone, and the adding itself is just recorded.
    CLocalFolder folder;
    const std::string a = folder.Path() + "/a.txt";
    const std::string b = folder.Path() + "/b.txt";
    const std::string cafe = folder.Path() + "/caf\xC3\xA9.txt";
    const std::string kanji = folder.Path() + "/\xE6\xBC\xA2.txt";
    struct Case {
        const char* what;
        std::string project;
        std::vector<std::string> files;
        bool hasWorkingFolder;
        bool answerYes;
        bool cancelComment;
        int status;
        Log log;
        std::string workingFolder;
    };
    // Begins with a slash so that it can be appended both to the local folder and to "$/a". The
    // name proper is the 256 letters after it, hence the substr(1) in the case.
    const std::string longName = "/" + std::string(256, 'f');
    // The working folder is offered only if the project has none, and taking it happens before the
    // add. The dialog's folder is listed again only after a success, whereas the explorer's list
    // is refilled even after a refusal. With the kanji name left out, one of two files remains, so
    // the comment question ends in "one".
    const Case cases[] = {
        {"two files into a project with a working folder",
         "$/a",
         {a, b},
         true,
         true,
         false,
         0,
         {"comment b.txt $/a/a.txt", "{",
          "addFiles " + a + "," + b + " comment=c as $/a/a.txt,$/a/b.txt latest type=2", "}",
          "relist", "refill"},
         "/w"},
        {"the folder taken as the current project's working folder",
         "$/a",
         {a},
         false,
         true,
         false,
         0,
         {"comment a.txt $/a/a.txt one", "offer for $/a", "location " + folder.Path(), "{",
          "addFiles " + a + " comment=c as $/a/a.txt latest type=2", "}", "relist", "refill"},
         folder.Path()},
        {"the offer declined, the add refused",
         "$/q",
         {a},
         false,
         false,
         false,
         5,
         {"comment a.txt $/q/a.txt one", "offer for $/q", "{",
          "addFiles " + a + " comment=c as $/q/a.txt latest type=2", "}", "refill"},
         ""},
        {"the comment cancelled",
         "$/a",
         {a},
         true,
         true,
         true,
         0,
         {"comment a.txt $/a/a.txt one"},
         "/w"},
        {"a name the server cannot hold is told and left out, the others go on",
         "$/a",
         {cafe, kanji},
         true,
         true,
         false,
         0,
         {"failure " + platform::UnsendableNameText(kanji),
          "comment caf\xC3\xA9.txt $/a/caf\xE9.txt one", "{",
          "addFiles " + cafe + " comment=c as $/a/caf\xE9.txt latest type=2", "}", "relist",
          "refill"},
         "/w"},
        {"a name too long stops the whole add",
         "$/a",
         {a, folder.Path() + longName},
         true,
         true,
         false,
         0,
         {"comment " + longName.substr(1) + " $/a/a.txt",
          "failure " + AddFileTooLongText("$/a" + longName), "refill"},
         "/w"},
    };
    for (const Case& c : cases) {
        CFlowLog flow;
        if (c.hasWorkingFolder) {
            // Giving the project a folder beforehand suppresses the offer; the cases without it
            // expect an "offer for" line.
            flow.cache.SetWorkingFolder(c.project, "/w");
        }
        flow.answerYes = c.answerYes;
        if (c.cancelComment) {
            flow.comment.reset();
        }
        flow.calls.script = {{c.status}};
        AddFilesOnOk(c.project, folder.Path(), c.files, flow, flow, flow);
        // Storing a working folder logs a failure here because the test cache has no file behind
        // it. That line comes from the setup and not from the rule under test, so it is taken out
        // before comparing.
        EXPECT_EQ(Without(flow.log, kNoCacheFileLine), c.log) << c.what;
        EXPECT_EQ(flow.cache.GetWorkingFolder(c.project), c.workingFolder) << c.what;
    }
}

TEST(ItemOperationRulesTest, AddFolder) {
    CLocalFolder local;
    const std::string src = local.Path() + "/src";
    // The folder is really made on disk, unlike the files in the test above, and the test stops
    // here if that fails.
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    {
        CFlowLog root;
        // The root of the file system has no name a project could take, so it is refused before
        // the choices are asked for. Just the kind of box is checked, not its wording.
        AddFolderOnOk("$/a", "/", root, root, root);
        ASSERT_EQ(root.log.size(), 1u);
        EXPECT_EQ(root.log.front().rfind("error ", 0), 0u) << root.log.front();
        CFlowLog cancelled;
        // folderChoices is still empty, which stands for Cancel: the question is the one and only
        // line.
        AddFolderOnOk("$/a", src, cancelled, cancelled, cancelled);
        EXPECT_EQ(cancelled.log, (Log{"add folder into $/a"}));
    }
    struct Case {
        const char* what;
        bool answerYes;
        int status;
        Log log;
        std::string workingFolder;
    };
    // Built once because the three cases send the same call. The order of its parts is the one
    // Describe writes: path, comment, source, then the flags and the type.
    const std::string call = "addFolder $/a comment=note from " + src + " recursive latest type=1";
    // The folder is offered before the add but stored after it, as the refused case shows: the
    // user said yes and the project still has no working folder. Adding files does it the other
    // way round and sets the folder first.
    const Case cases[] = {
        {"added, the folder kept as the new project's",
         true,
         0,
         {"add folder into $/a", "offer for $/a/src", "{", call, "}", "rebuild $/a",
          "fill $/a above", "relist"},
         src},
        {"added, the offer declined",
         false,
         0,
         {"add folder into $/a", "offer for $/a/src", "{", call, "}", "rebuild $/a",
          "fill $/a above", "relist"},
         ""},
        {"refused: nothing stored, no views",
         true,
         3,
         {"add folder into $/a", "offer for $/a/src", "{", call, "}"},
         ""},
    };
    for (const Case& c : cases) {
        CFlowLog flow;
        // The engine call is just recorded and creates nothing, so the new project is put into the
        // cache by hand to give the working folder a place to be kept.
        flow.cache.AddProject("$/a", "src");
        flow.answerYes = c.answerYes;
        flow.folderChoices = AddFolderChoices{.byFieldName = ByFieldName{},
                                              .comment = "note",
                                              .recursive = true,
                                              .storeOnlyLatest = true,
                                              .fileType = AddedFileType::binary,
                                              .targetProject = "$/a/src"};
        flow.calls.script = {{c.status}};
        AddFolderOnOk("$/a", src, flow, flow, flow);
        EXPECT_EQ(Without(flow.log, kNoCacheFileLine), c.log) << c.what;
        EXPECT_EQ(flow.cache.GetWorkingFolder("$/a/src"), c.workingFolder) << c.what;
    }
}

TEST(ItemOperationRulesTest, SetWorkingFolderChecksTheProjectIsStillThere) {
    CFlowLog flow;
    std::string refusal;
    // With no working folder set the dialog starts in the fallback directory passed in.
    EXPECT_EQ(WorkingFolderDialogStart(flow.cache, "$/a", "/home/u", refusal), "/home/u");
    EXPECT_EQ(refusal, "");
    flow.cache.SetWorkingFolder("$/a", "/w/a");
    // The child has no folder of its own and derives one from its parent: /w/a for $/a gives
    // /w/a/b for $/a/b. The fallback is not used once an ancestor has a folder.
    EXPECT_EQ(WorkingFolderDialogStart(flow.cache, "$/a/b", "/home/u", refusal), "/w/a/b");
    EXPECT_EQ(WorkingFolderDialogStart(flow.cache, "$/gone", "/home/u", refusal), "");
    EXPECT_EQ(refusal, "Project $/gone not found.");

    // The project may have gone while the dialog was open, so it is looked up again on OK. The
    // result is the text to show, empty on success, and a missing project leaves the views
    // untouched.
    EXPECT_EQ(SetWorkingFolderOnOk("$/gone", "/w/g", flow, flow), "Project $/gone not found");
    EXPECT_TRUE(flow.log.empty());
    EXPECT_EQ(SetWorkingFolderOnOk("$/q", "/w/q", flow, flow), "");
    EXPECT_EQ(flow.cache.GetWorkingFolder("$/q"), "/w/q");
    EXPECT_EQ(Without(flow.log, kNoCacheFileLine), (Log{"refill"}));

    // The folder of the project listed shows in the list's "Working Folder:" line at once.
    flow.log.clear();
    flow.cache.SetCurrentProject("$/a");
    // The capital in $/A shows that the comparison with the current project ignores case;
    // otherwise the "location" line would be missing.
    EXPECT_EQ(SetWorkingFolderOnOk("$/A", "/w/a2", flow, flow), "");
    EXPECT_EQ(Without(flow.log, kNoCacheFileLine), (Log{"refill", "location /w/a2"}));
}

TEST(ItemOperationRulesTest, RecoverAndPurgeDeletedEntries) {
    const std::vector<DeletedEntryTarget> targets = {{"$/a/x.txt", false}, {"$/a/old", true}};
    {
        CFlowLog flow;
        // The third part of a scripted answer is a list of paths, and the flow returns it to its
        // caller unchanged.
        flow.calls.script = {{0, false, {"$/a/old"}}};
        EXPECT_EQ(RecoverEntries("$/a", targets, flow, flow),
                  (std::vector<std::string>{"$/a/old"}));
        // Because a project is among the targets, the whole tree below $/a is read again and
        // rebuilt before the file list. With files alone, as in the next check, the tree steps
        // drop out.
        EXPECT_EQ(flow.log, (Log{"{", "recoverItems $/a/x.txt,$/a/old f p", "}", "{",
                                 "refreshProjectTree $/a recursive", "}", "rebuild $/a",
                                 "fill $/a above", "{", "refreshFileList $/a", "}", "refill"}));
        CFlowLog files;
        RecoverEntries("$/a", {targets.front()}, files, files);
        EXPECT_EQ(files.log, (Log{"{", "recoverItems $/a/x.txt f", "}", "{", "refreshFileList $/a",
                                  "}", "refill"}));
        CFlowLog none;
        EXPECT_TRUE(RecoverEntries("$/a", {}, none, none).empty());
        EXPECT_TRUE(none.log.empty());
    }
    CFlowLog declined;
    declined.answerYes = false;
    // No value means the user declined, which the caller can tell apart from an empty list, the
    // result of a purge with nothing to report.
    EXPECT_EQ(PurgeEntries(targets, declined, declined), std::nullopt);
    EXPECT_EQ(declined.log, (Log{"ask " + std::string(kPurgeQuestion)}));
    // The last selected entry goes first.
    CFlowLog purged;
    purged.calls.script = {{0, false, {"$/a/old"}}};
    EXPECT_EQ(PurgeEntries(targets, purged, purged), (std::vector<std::string>{"$/a/old"}));
    // Purging ends with the engine call; no view is refilled here, so bringing the display up to
    // date is left to the caller.
    EXPECT_EQ(purged.log, (Log{"ask " + std::string(kPurgeQuestion), "{",
                               "purgeItems $/a/old,$/a/x.txt", "}"}));
}

}  // namespace
}  // namespace qst
