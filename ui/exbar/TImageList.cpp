/*
 * Keeps pixmaps at one common size behind stable indices: Add scales what doesn't fit and only
 * appends, so an index stays valid, while Image and Draw check it before reading.
 */
#include "ui/exbar/TImageList.h"

#include <QPainter>

int TImageList::Add(const QPixmap& image)
{
    if (image.width() == m_width && image.height() == m_height)
        m_images.append(image);
    else
        m_images.append(image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

QPixmap TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images.at(index);
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    painter.drawPixmap(x, y, m_images.at(index));
}
