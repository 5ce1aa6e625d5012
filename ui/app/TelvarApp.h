#pragma once

#include <QSettings>
#include <QString>

#include <memory>

class CMainFrame;
class CSingleInstance;
class CTelvarDoc;
class CWindowNotices;

// The program as a whole: decides whether this copy may run (a library that has
// every export the program calls, no other copy of this user's), creates the
// document, the main frame and the view, and stops the library at exit. Needs a
// QApplication.
class CTelvarApp {
public:
    // The version that brought the newest export the program calls.
    static constexpr int kLowestLibraryVersion = 134;

    // `store` replaces the user's profile store (tests); null = the user's own.
    explicit CTelvarApp(std::unique_ptr<QSettings> store = nullptr);
    ~CTelvarApp();

    // The whole run: start-up, the event loop, exit. Returns the exit code.
    int Run();

    // Start-up; false to end at once (ExitCode() then says how).
    bool InitInstance();
    int ExitInstance(int code);
    int ExitCode() const { return exitCode_; }

    CMainFrame* Frame() const { return frame_.get(); }

    // The message for a library older than kLowestLibraryVersion, empty when it will do.
    static QString VersionCheckMessage(int libraryVersion);

private:
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<CSingleInstance> instance_;
    std::unique_ptr<CWindowNotices> notices_;
    std::unique_ptr<CTelvarDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    int exitCode_ = 0;
};
