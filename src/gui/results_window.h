#pragma once

#include <QMainWindow>
#include <QString>

namespace nomispot {

// What the main window asks of the results window of its check.
class ResultsWindow : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    // Runs the planned check: prepares the grid and the socket, then starts the paced query
    // phase, which goes on from timer and socket events.
    virtual void GetData() = 0;
    // From Check until the run (or a confirmation) ends, fails, is cancelled or the window closes.
    virtual bool isRunActive() const = 0;
    // Candidates with an answer (free or taken).
    virtual int answeredCount() const = 0;
    // Whether there are answers, of a run over or still going, not saved or copied since they
    // came.
    virtual bool hasUnsavedResults() const = 0;
    // Closes the window without asking: the user agreed to drop its results already.
    virtual void discard() = 0;
};

// The questions before results not saved or copied are dropped: on quitting, on a new Check, on
// closing their window.
QString quitQuestion(int domains);
QString checkAgainQuestion(int domains);
QString closeQuestion(int domains);

} // namespace nomispot
