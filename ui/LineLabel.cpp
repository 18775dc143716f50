/*
 * Paints the label as usual, then a one-pixel line over its lowest row.
 */
#include "ui/LineLabel.h"

#include <QPainter>

namespace briefwart::ui {

LineLabel::LineLabel(QWidget* parent, QColor lineColor)
    : QLabel(parent)
    , m_lineColor(lineColor)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LineLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setPen(m_lineColor);
    // Rows count from 0: at height 20 the line is at y = 19.
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

} // namespace briefwart::ui
