#pragma once

#include "HistoryPlot.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class CHistoryFollower;
class CommonDialogs;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// View > History...: the telemetry history over time. A list of the channels, grouped
// as the Temperature and Power pages group them, and a time plot of the ones ticked,
// from today's history file as it grows during a pass or from any history file chosen
// with File... . A file that is no history, or is damaged, is named with its line in
// the window (and in a message box when the user chose it); the rows before stay.
class CHistoryWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPollMs = 1000;

    // Today's history file, as the document names it now, and whether the history is on.
    struct Today {
        std::function<QString()> file;
        std::function<bool()> historyOn;
    };

    CHistoryWindow(Today today, CommonDialogs& dialogs, QWidget* parent = nullptr);
    ~CHistoryWindow() override;

    // Shows today's file, and the next day's after midnight.
    void FollowToday();
    void OpenFile(const QString& path);
    // Takes what was added to the file; switches to today's new name while following it.
    void Poll();
    bool Loading() const;

    void ChooseFile();
    void ExportPng();
    void SetChosenChannels(const QStringList& names);
    QStringList ChosenChannels() const;

    CHistoryPlot& Plot() { return *plot_; }
    QTreeWidget* ChannelTree() const { return tree_; }
    QString StatusText() const;
    // The file's name above the plot as shown, cut in the middle to fit.
    QString FileText() const;
    QString ReadoutText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void ShowFileText();
    void TableReplaced();
    void RowsAdded();
    void FillChannelTree();
    void TakeChosenChannels();
    void ShowStatus();
    QTreeWidgetItem* GroupItem(const QString& page, const QString& section);

    Today today_;
    CommonDialogs& dialogs_;
    CHistoryFollower* follower_ = nullptr;
    bool followingToday_ = false;
    bool reportNextFailure_ = false; // a file the user chose: its failure gets a message box
    QSet<QString> chosen_;
    bool fillingTree_ = false;

    QPushButton* fileButton_ = nullptr;
    QPushButton* todayButton_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QString fileText_; // before it is cut to fit
    QComboBox* timeKind_ = nullptr;
    QComboBox* axes_ = nullptr;
    QPushButton* showAllButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    CHistoryPlot* plot_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* pollTimer_ = nullptr;
};
