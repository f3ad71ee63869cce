// The label 标签_显示, which shows a single lookup's result in a fixed 440 x 64 box.
//
// A result is five values joined without spaces, so a result in Latin letters is often
// one word longer than a line, which a plain word-wrapping label would cut off at the
// right edge. This label wraps at word boundaries and, inside a word too long for a line,
// anywhere. A text that needs more lines than the box holds shows the lines that fit, the
// last one ending in "…", and hovering the label then shows the whole text as its tooltip.
// text() is always the whole text.
#pragma once

#include <QLabel>
#include <QStringList>

class QFont;
class QSize;

namespace iploc {

// The lines of `text` as they fit into a box of `size` in `font`, top to bottom, each
// `lineHeight` pixels high (the font's height, as a plain label spaces its lines). `whole`
// is false when the text needs more lines than the box holds; the last line then ends in
// "…". The first line is always given, even when the box is lower than one line.
struct FittedText {
    QStringList lines;
    int lineHeight = 0;
    bool whole = true;
};
FittedText FitText(const QString& text, const QFont& font, const QSize& size);

class ResultLabel : public QLabel {
    Q_OBJECT

public:
    explicit ResultLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it is drawn now, with the label's font and contents size.
    FittedText Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect TextArea() const;
};

} // namespace iploc
