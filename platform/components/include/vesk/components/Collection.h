#pragma once
// TCollection, a list of items of one class that it owns, and TCollectionItem, the base of such
// items. A component publishes a collection as a data member, TCollectionOf<TColumn> Columns,
// and the streams store it as "Columns = < item ... end >", each item with its published
// properties. Reading makes the items anew, of the collection's item class.
#include "vesk/Export.h"
#include "vesk/components/Class.h"
#include "vesk/components/Object.h"

#include <type_traits>
#include <vector>

namespace vesk {

class TCollection;

class VESK_API TCollectionItem : public TPersistent {
public:
    TCollectionItem() = default;
    // Leaves its collection.
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    TCollection* Collection() const { return FCollection; }
    // The item's place in its collection; -1 when it is in none.
    int Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

class VESK_API TCollection : public TPersistent {
public:
    // Frees its items.
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    const TClass& ItemClass() const { return FItemClass; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index outside [0, Count).
    TCollectionItem* Items(int Index) const;
    // Appends a new item of the item class.
    TCollectionItem* Add();
    // Frees the item at Index; raises EListError for an index outside [0, Count).
    void Delete(int Index);
    void Clear();

protected:
    explicit TCollection(const TClass& ItemClass) : FItemClass(ItemClass) {}

private:
    friend class TCollectionItem;
    const TClass& FItemClass;
    std::vector<TCollectionItem*> FItems;
};

// The collection of items of class T, which publishes a table of its own. T may hold a
// collection of its own class.
template <class T>
class TCollectionOf : public TCollection {
public:
    TCollectionOf() : TCollection(T::ClassInfo()) {
        static_assert(std::is_base_of_v<TCollectionItem, T>, "a collection holds TCollectionItems");
    }
    T* Add() { return static_cast<T*>(TCollection::Add()); }
    T* Items(int Index) const { return static_cast<T*>(TCollection::Items(Index)); }
};

} // namespace vesk
