// A label that draws a line along its bottom edge over its whole width: headings and section lines.
#pragma once

#include <QColor>
#include <QLabel>

namespace briefwart::ui {

class LineLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LineLabel(QWidget* parent = nullptr, QColor lineColor = Qt::white);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_lineColor;
};

} // namespace briefwart::ui
