#pragma once

#include "Shell/FlowLayout.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace kit {
class CollectionView;
class View;
} // namespace kit

namespace shell {

class OutletObject;

// The rows a list shows now: the items and section headers whose place meets the list's visible
// area plus a margin, each with its place in the content and its cell. Cells are asked of the kit
// when a row comes into that window and given back when it leaves it; rows that stay are updated
// in place (a reload points them at their new cells), so QML keeps their delegates.
class CollectionModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(KitListModel)
    QML_UNCREATABLE("made by the bridge")
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool horizontal READ horizontal NOTIFY geometryChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY geometryChanged)
    Q_PROPERTY(QVariantMap scrollRequest READ scrollRequest NOTIFY scrollRequestChanged)

  public:
    enum Role {
        CellRole = Qt::UserRole + 1,
        KindRole, // "cell" or "header"
        SectionRole,
        ItemRole, // -1 for a header
        CellXRole,
        CellYRole,
        CellWidthRole,
        CellHeightRole,
        ReuseIdentifierRole, // the cell's kind of cell, which names its QML file
    };

    explicit CollectionModel(OutletObject* owner);
    ~CollectionModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] qreal contentWidth() const { return layout_.contentWidth; }
    [[nodiscard]] qreal contentHeight() const { return layout_.contentHeight; }
    [[nodiscard]] bool horizontal() const { return spec_.horizontal; }
    [[nodiscard]] int itemCount() const { return itemCount_; }
    // Where the screen last asked the list to scroll: {x, y, animated, sequence}; empty before.
    [[nodiscard]] QVariantMap scrollRequest() const { return scrollRequest_; }

    // The list's visible area in content coordinates; the window of rows follows it.
    Q_INVOKABLE void setViewport(qreal x, qreal y, qreal width, qreal height);
    // The user touches an item.
    Q_INVOKABLE void select(int section, int item);
    // The place of an item in the content: {x, y, width, height}; empty when there is none.
    Q_INVOKABLE QVariantMap itemRect(int section, int item) const;

    // Follows the kit list: data, layout and the cells of the rows shown.
    void sync();

  signals:
    void geometryChanged();
    void scrollRequestChanged();

  private:
    struct Row {
        int entry = 0;
        OutletObject* object = nullptr;
    };
    [[nodiscard]] std::shared_ptr<kit::CollectionView> listView() const;
    void relayout(kit::CollectionView& list);
    void updateWindow(bool refreshAll);
    Row makeRow(int entry);
    void pointRow(Row& row);
    void releaseRow(Row& row);
    void releaseAll();
    void followScrollRequest();

    OutletObject* owner_;
    const kit::CollectionView* mirrored_ = nullptr;
    std::weak_ptr<kit::CollectionView> list_;
    std::uint64_t dataRevision_ = ~0ull;
    nlohmann::json layoutProps_;
    FlowLayoutSpec spec_;
    FlowLayoutResult layout_;
    std::vector<std::shared_ptr<kit::View>> headers_;
    int itemCount_ = 0;
    bool hasViewport_ = false;
    double viewX_ = 0, viewY_ = 0;
    std::vector<Row> rows_;
    int first_ = 0; // the entry of rows_[0]
    std::uint64_t scrollSequence_ = 0;
    QVariantMap scrollRequest_;
};

} // namespace shell
