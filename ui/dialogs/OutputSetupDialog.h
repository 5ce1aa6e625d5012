#pragma once

#include "CommonDialogs.h"
#include "TelvarSettings.h"

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// What happens to received blocks and audio: which blocks are shown, logging and its
// folder, the call sign, the page windows' font and colours, the block server (its format, KISS
// included, and how many clients at once) and the recording of the sound card. Works on its own copy of the settings.
class COutputSetupDialog : public QDialog {
public:
    // today: the date in the log file names shown beside the two log switches.
    COutputSetupDialog(const TelvarSettings& settings, CommonDialogs& commonDialogs, QWidget* parent = nullptr,
                       const QDate& today = QDate::currentDate());

    // Every value of the dialog except ServerEnabled, which only the document may
    // switch, because switching it on starts the server.
    void StoreTo(TelvarSettings& settings) const;
    bool ServerEnabled() const;

    // Takes the values only when the port is a whole number; otherwise says so and
    // stays open.
    void accept() override;

    // " N Minutes Disk Space" for so many free bytes; empty when unknown (0).
    static QString DiskSpaceText(long long freeBytes);

    QCheckBox* RequireGoodCrcBox() const { return requireGoodCrc_; }
    QCheckBox* ShowABlocksBox() const { return showABlocks_; }
    QCheckBox* ShowEBlocksBox() const { return showEBlocks_; }
    QPushButton* FontButton() const { return fontButton_; }
    QPushButton* BackColourButton() const { return backColourButton_; }
    QCheckBox* AutoViewBox() const { return autoView_; }
    QLineEdit* CallsignEdit() const { return callsign_; }
    QPushButton* FolderButton() const { return folderButton_; }
    QLabel* FolderLabel() const { return folderLabel_; }
    QCheckBox* LogRawBox() const { return logRaw_; }
    QCheckBox* LogTlmBox() const { return logTlm_; }
    QCheckBox* LogHistoryBox() const { return logHistory_; }
    QCheckBox* ServerEnabledBox() const { return serverEnabled_; }
    QLineEdit* ServerPortEdit() const { return serverPort_; }
    // 0-2 the three formats, TelvarSettings::kKissServerFormat the KISS frames.
    QRadioButton* DataFormatButton(int format) const;
    QSpinBox* ServerClientsBox() const { return serverClients_; }
    QCheckBox* RecordWaveBox() const { return recordWave_; }
    QPushButton* OutWaveFileButton() const { return outWaveButton_; }
    QCheckBox* TimestampBox() const { return timestamp_; }
    QCheckBox* AppendBox() const { return append_; }
    QLabel* OutWavePathLabel() const { return outWavePathLabel_; }
    QLabel* DiskSpaceLabel() const { return diskSpaceLabel_; }

private:
    void BuildControls();
    void LoadFrom(const TelvarSettings& settings);
    void ShowLogFileNames();
    void ShowOutWave();
    void FollowAppend();
    void ChooseFont();
    void ChooseBackColour();
    void ChooseFolder();
    void ChooseOutWaveFile();

    CommonDialogs& commonDialogs_;
    QDate today_;

    TextFontRecord textFont_;
    int textColor_ = 0;
    int backColor_ = 0;
    QString telemPath_;
    QString outWavePath_;
    int serverPortNumber_ = 0;

    QCheckBox* requireGoodCrc_ = nullptr;
    QCheckBox* showABlocks_ = nullptr;
    QCheckBox* showEBlocks_ = nullptr;
    QPushButton* fontButton_ = nullptr;
    QPushButton* backColourButton_ = nullptr;
    QCheckBox* autoView_ = nullptr;
    QLineEdit* callsign_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QCheckBox* logRaw_ = nullptr;
    QCheckBox* logTlm_ = nullptr;
    QCheckBox* logHistory_ = nullptr;
    QCheckBox* serverEnabled_ = nullptr;
    QLineEdit* serverPort_ = nullptr;
    QButtonGroup* dataFormat_ = nullptr;
    QSpinBox* serverClients_ = nullptr;
    QCheckBox* recordWave_ = nullptr;
    QPushButton* outWaveButton_ = nullptr;
    QCheckBox* timestamp_ = nullptr;
    QCheckBox* append_ = nullptr;
    QLabel* outWavePathLabel_ = nullptr;
    QLabel* diskSpaceLabel_ = nullptr;
};

struct OutputSetupResult {
    bool accepted = false;
    // The server switch as the user left it; the caller hands it to the document.
    bool serverEnabled = false;
};

// Runs the dialog on a copy of `settings`; on OK stores its values (all but
// ServerEnabled) into `settings`.
OutputSetupResult RunOutputSetupDialog(QWidget* parent, TelvarSettings& settings, const DialogRun& run = {});
