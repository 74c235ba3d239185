#pragma once
// Shared by the list tests: a delegate that serves colour-tagged rows 22 points high and records
// what the list tells it, and a list made with it, shown offscreen, on the animator's test clock.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"

#include <QStringList>

#include <map>
#include <memory>

namespace listtest {

class RecordingDelegate : public NRListViewDelegate {
public:
    int64_t rows = 12;
    double rowHeight = 22;
    // Titles in place of "Device <row>".
    std::map<int64_t, QString> titles;
    // What the list said, in order: "click 3", "changed".
    QStringList calls;
    // The selection when the last click was reported.
    NRUIIndexSet selectionAtClick;

    int64_t numRowsInListView(NRUIListView&) override { return rows; }
    uip::View* cellForIndexInListView(int64_t, NRUIListView&) override {
        return uip::View::create<NRUIListViewColorTaggedTextCell>();
    }
    NRListViewCellData cellDataForIndexInListView(int64_t row, NRUIListView&) override {
        const auto title = titles.find(row);
        return {title != titles.end() ? title->second : QStringLiteral("Device %1").arg(row),
                row == 0 ? NRUIColor::uiGreenColorWithLevel(0) : NRUIColor::uiGreyColorWithLevel(0),
                std::nullopt};
    }
    double cellHeightForIndexInListView(int64_t, NRUIListView&) override { return rowHeight; }
    void listViewDidChangeSelection(NRUIListView&) override { calls << QStringLiteral("changed"); }
    void listViewUserDidClickCellAtIndex(NRUIListView& list, int64_t row) override {
        calls << QStringLiteral("click %1").arg(row);
        selectionAtClick = list.activeCellIndexes();
    }
};

class ListTest : public ButtonTest {
protected:
    void TearDown() override {
        list.reset();
        ButtonTest::TearDown();
    }

    // A list of the delegate's rows, shown and loaded, its cells in place.
    NRUIListView& makeList(double width = 200, double height = 120) {
        list.reset(uip::View::create<NRUIListView>(QRectF(0, 0, width, height)));
        list->show();
        list->setDelegate(delegate);
        list->reloadData();
        advance(1.0);
        return *list;
    }
    NRUIListViewCell& cell(int64_t row) { return dynamic_cast<NRUIListViewCell&>(*list->allCells().at(row)); }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<NRUIListView> list;
};

} // namespace listtest
