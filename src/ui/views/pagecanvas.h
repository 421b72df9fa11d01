#pragma once
// The paper of a page: paints its drawing items (background, rectangles, texts) under the
// views, at least 1477 pixels square.

#include <QWidget>

namespace orva {

class Page;
class TextElement;

class PageCanvas : public QWidget
{
public:
    PageCanvas(const Page &page, QSize size, QWidget *parent = nullptr);

    // Paints the items of `page` on `painter` in list order.
    static void paintItems(QPainter &painter, const Page &page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Page &m_page;
};

} // namespace orva
