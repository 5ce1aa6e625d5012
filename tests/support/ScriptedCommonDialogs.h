/*
 * Test double for CommonDialogs that shows no dialog. Each Choose call first records its request
 * in the matching vector, then takes the front of the matching queue as its answer. ShowMessage
 * only appends the text to messages. A test fills files, colours and fonts before driving the
 * window, then checks the request vectors and messages.
 */
#pragma once

#include "CommonDialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace uitest {

// Answers the common dialogs from queues instead of showing them, and keeps what
// each was asked. An empty queue answers as Cancel would.
class ScriptedCommonDialogs : public CommonDialogs {
public:
    std::optional<QString> ChooseFile(QWidget*, const FileRequest& request) override
    {
        fileRequests.push_back(request);
        return Next(files);
    }
    std::optional<QColor> ChooseColour(QWidget*, const QColor& initial) override
    {
        colourRequests.push_back(initial);
        return Next(colours);
    }
    std::optional<FontChoice> ChooseFont(QWidget*, const FontChoice& initial) override
    {
        fontRequests.push_back(initial);
        return Next(fonts);
    }
    void ShowMessage(QWidget*, const QString& text) override { messages << text; }

    std::deque<std::optional<QString>> files;
    std::deque<std::optional<QColor>> colours;
    std::deque<std::optional<FontChoice>> fonts;

    std::vector<FileRequest> fileRequests;
    std::vector<QColor> colourRequests;
    std::vector<FontChoice> fontRequests;
    QStringList messages;

private:
    // A queued std::nullopt also answers as Cancel. swap moves the front answer out before
    // pop_front discards the emptied slot. An empty queue leaves answer empty.
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& queue)
    {
        std::optional<T> answer;
        if (!queue.empty()) {
            answer.swap(queue.front());
            queue.pop_front();
        }
        return answer;
    }
};

} // namespace uitest
