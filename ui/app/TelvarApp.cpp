#include "TelvarApp.h"
#include "LibraryCalls.h"

#include "MainFrame.h"
#include "SingleInstance.h"
#include "TelvarDoc.h"
#include "WindowNotices.h"

#include "moravel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <csignal>
#include <cstdio>

CTelvarApp::CTelvarApp(std::unique_ptr<QSettings> store) : store_(std::move(store)) {}

CTelvarApp::~CTelvarApp()
{
    frame_.reset(); // the view goes before the document it shows
    doc_.reset();
}

QString CTelvarApp::VersionCheckMessage(int libraryVersion)
{
    if (libraryVersion >= kLowestLibraryVersion) return QString();
    char text[96];
    std::snprintf(text, sizeof text, "Incorrect Moravel.DLL Version %#5.3g   Should be >= %d.%02d",
                  libraryVersion * 0.01, kLowestLibraryVersion / 100, kLowestLibraryVersion % 100);
    return QString::fromLatin1(text);
}

bool CTelvarApp::InitInstance()
{
    // Past a file-size limit (ulimit -f) a log or recording write then fails with EFBIG
    // and is reported like a full disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    const QString versionMessage = VersionCheckMessage(Library().getDLLVersion());
    if (!versionMessage.isEmpty()) {
        QMessageBox::warning(nullptr, QStringLiteral("Telvar"), versionMessage);
        exitCode_ = 1;
        return false;
    }

    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    instance_ = std::make_unique<CSingleInstance>(baseName);
    if (!instance_->Acquire()) {
        instance_->AskFirstToRaise(); // found or not, this copy ends
        exitCode_ = 0;
        return false;
    }

    QCoreApplication::setOrganizationName(QStringLiteral("Brantwick Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Telvar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("telvar"));
    if (!store_) store_ = TelvarSettings::OpenStore();

    notices_ = std::make_unique<CWindowNotices>();
    doc_ = std::make_unique<CTelvarDoc>(notices_.get());
    doc_->OnNewDocument(*store_);
    frame_ = std::make_unique<CMainFrame>(*doc_, *store_, *notices_);
    notices_->SetWindow(frame_.get());
    frame_->InitialUpdateAndShow();

    CMainFrame* frame = frame_.get();
    instance_->Listen([frame] {
        if (frame->isMinimized()) frame->showNormal();
        frame->show();
        frame->raise();
        frame->activateWindow();
    });
    return true;
}

int CTelvarApp::ExitInstance(int code)
{
    Library().stopReceive(); // no receive or rig thread outlives the program
    return code;
}

int CTelvarApp::Run()
{
    if (!InitInstance()) return exitCode_;
    return ExitInstance(QApplication::exec());
}
