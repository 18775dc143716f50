// A list of images of one size, referenced by index (menu and task pane icons).
#pragma once

#include <QList>
#include <QPixmap>

class QPainter;

class TImageList
{
public:
    TImageList(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }

    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    int Count() const noexcept { return static_cast<int>(m_images.size()); }

    // Adds an image, scaled to the list's size when it differs; returns its index.
    int Add(const QPixmap& image);
    // The image at index, or a null pixmap when the index is out of range.
    QPixmap Image(int index) const;
    // Draws the image at index with its top-left corner at (x, y); nothing for an index out of range.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};
