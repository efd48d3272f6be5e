/*
 * Keeps an ordered list of items that the collection owns. An item's destructor takes it out of
 * its collection's list, so the list stays right whether the item goes through Delete, Clear or a
 * plain delete.
 */
#include "vesk/components/Collection.h"

#include "vesk/components/Exception.h"

#include <algorithm>
#include <memory>

namespace vesk {

TCollectionItem::~TCollectionItem() {
    if (FCollection == nullptr) return;
    auto& Items = FCollection->FItems;
    Items.erase(std::find(Items.begin(), Items.end(), this));
}

const TClass& TCollectionItem::ClassInfo() {
    static const TClass Class = TClass::Of<TCollectionItem, TPersistent>("TCollectionItem");
    return Class;
}

int TCollectionItem::Index() const {
    if (FCollection == nullptr) return -1;
    const auto& Items = FCollection->FItems;
    return static_cast<int>(std::find(Items.begin(), Items.end(), this) - Items.begin());
}

TCollection::~TCollection() {
    Clear();
}

const TClass& TCollection::ClassInfo() {
    static const TClass Class = TClass::Of<TCollection, TPersistent>("TCollection");
    return Class;
}

TCollectionItem* TCollection::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Index);
    return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
    // Frees the instance if it has the wrong class or the list cannot grow. FCollection is set
    // after push_back, since the destructor of an item outside the list would search for itself in
    // vain.
    std::unique_ptr<TPersistent> Made(FItemClass.Create(nullptr));
    auto* Item = dynamic_cast<TCollectionItem*>(Made.get());
    if (Item == nullptr) throw Exception(FItemClass.Name() + " is not a collection item class");
    FItems.push_back(Item);
    Item->FCollection = this;
    Made.release();
    return Item;
}

void TCollection::Delete(int Index) {
    delete Items(Index);
}

// The loop ends because each deletion shrinks FItems; working from the back moves no other item.
void TCollection::Clear() {
    while (!FItems.empty()) delete FItems.back();
}

} // namespace vesk
