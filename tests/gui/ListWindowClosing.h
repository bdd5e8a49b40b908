#pragma once

// Closing the main window while a list window (a history or search result window) runs a
// Get that the server holds back: the close must not delete the window under its running
// handler. The Get is cancelled, the window's close box hides it meanwhile without
// deleting it, and once the handler has returned the windows and the main window close.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "explorer/shell/ListWindow.h"
#include "explorer/shell/MainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// startGet runs the window's Get of its first row (the server delays request 38 so that
// the close arrives while it runs); registered counts the kind's windows. frame becomes
// null once the main window is gone.
inline void ExpectCloseDuringGetCancelsThenCloses(const TestServer& server, CMainFrame*& frame,
                                                  CListWindow& window,
                                                  const std::function<void()>& startGet,
                                                  const std::function<std::size_t()>& registered) {
    using namespace std::chrono_literals;
    // The user sees the window before pressing Get (and a map of the window that comes late
    // would show it again after the close hid it).
    ASSERT_TRUE(WaitUntilReady(window));
    bool busy = false;
    bool shownAfterCloseBox = false;
    std::string closeLabel;
    // The close comes once the server holds the Get's file back.
    const std::vector<std::string> held = {"\"event\": \"hold\"", "\"held\": 38,"};
    const std::size_t heldBefore = server.FindLogLines(held).size();
    std::thread closer([&] {
        EXPECT_TRUE(WaitForLog(server, held, heldBefore + 1, kWindowWait));
        frame->CallAfter([&] {
            busy = window.IsBusy();
            closeLabel = window.CloseButton()->GetLabel().utf8_string();
            window.Close();
            shownAfterCloseBox = window.IsShown();
            frame->Close();
        });
    });
    const auto started = std::chrono::steady_clock::now();
    window.SelectRows({0});
    startGet();
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_TRUE(busy);
    EXPECT_EQ(closeLabel, "Cancel");
    EXPECT_TRUE(shownAfterCloseBox);
    // The handler returned into a live window, hidden by the close.
    EXPECT_FALSE(window.IsBusy());
    EXPECT_FALSE(window.IsShown());
    EXPECT_TRUE(RunEventsUntil([&] { return registered() == 0 && !wxTopLevelWindows.Find(frame); }))
        << "the windows and the main window did not close once the Get had returned";
    if (!wxTopLevelWindows.Find(frame)) {
        frame = nullptr;
        wxTheApp->SetTopWindow(nullptr);
    }
    EXPECT_EQ(frame, nullptr);
}

}  // namespace qst::test
