/*
 * Implements the checked access of the report's containers: a list of doubles, two lists that own
 * their items and a large bit set. An index is tested before storage is touched, so a refused call
 * throws EListError and leaves the contents unchanged. The bit set maps an index to one of three
 * vectors and an offset; the inline accessors in the header come here when the first vector does
 * not hold the index.
 */
#include "core/containers.h"

#include <utility>

#include "core/errors.h"

namespace core {

double TVoskDoubleList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  return Values[static_cast<std::size_t>(Index)];
}

void TVoskDoubleList::Put(int Index, double Value) {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  Values[static_cast<std::size_t>(Index)] = Value;
}

// Index may equal Count, which appends; the other methods refuse that index.
void TVoskDoubleList::Insert(int Index, double Value) {
  if (Index < 0 || Index > Count()) throw EListError(Index);
  Values.insert(Values.begin() + Index, Value);
}

void TVoskDoubleList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  Values.erase(Values.begin() + Index);
}

template <class TItem>
std::size_t TOwningList<TItem>::Checked(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  return static_cast<std::size_t>(Index);
}
// Checked is defined here and not in the header, so a new item type needs its own instantiation
// line or it will not link.
template class TOwningList<TDoubleAndString>;
template class TOwningList<TDoubleAndDouble>;

void TVoskDoubleAndStringList::Add(std::string Text, std::int32_t Int1, double Value,
                                   std::int32_t Int2, std::unique_ptr<TObject> Obj) {
  auto item = std::make_unique<TDoubleAndString>();
  item->Text = std::move(Text);
  item->Int1 = Int1;
  item->Value = Value;
  item->Int2 = Int2;
  item->Obj = std::move(Obj);
  ItemsList.push_back(std::move(item));
}

void TVoskDoubleAndDoubleList::Add(std::int32_t Tag, double First, double Second) {
  // The braces follow the field order of the struct, with Tag last, although the parameter comes
  // first.
  ItemsList.push_back(std::make_unique<TDoubleAndDouble>(TDoubleAndDouble{First, Second, Tag}));
}

// Size is the highest usable index, not a count, so Size 0 still has one bit. A negative Size
// leaves the parts empty and each index refused. Bits start as false.
TVoskBits::TVoskBits(std::int32_t Size) : SizeValue(Size) {
  if (Size <= 32000) {
    Part0.resize(static_cast<std::size_t>(Size < 0 ? 0 : Size + 1));
  } else if (Size <= 64000) {
    Part0.resize(32001);
    Part1.resize(static_cast<std::size_t>(Size - 31999));
  } else {
    Part0.resize(32001);
    Part1.resize(32001);
    Part2.resize(static_cast<std::size_t>(Size - 63999));
  }
}

// Index 50000 lies in the second part at offset 50000 - 32001 = 17999.
const std::vector<bool>& TVoskBits::PartFor(std::int32_t Index, std::int32_t& Offset) const {
  if (Index < 0 || Index > SizeValue) throw EListError(Index);
  const std::vector<bool>* part;
  if (Index <= 32000) {
    part = &Part0;
    Offset = Index;
  } else if (Index <= 64000) {
    part = &Part1;
    Offset = Index - 32001;
  } else {
    part = &Part2;
    Offset = Index - 64001;
  }
  if (Offset >= static_cast<std::int32_t>(part->size())) throw EListError(Index);
  return *part;
}

std::vector<bool>& TVoskBits::PartFor(std::int32_t Index, std::int32_t& Offset) {
  // Casting const away is valid because this overload runs on a non-const object.
  return const_cast<std::vector<bool>&>(std::as_const(*this).PartFor(Index, Offset));
}

bool TVoskBits::GetBitSlow(std::int32_t Index) const {
  std::int32_t offset;
  const auto& part = PartFor(Index, offset);
  return part[static_cast<std::size_t>(offset)];
}

void TVoskBits::SetBitSlow(std::int32_t Index, bool Value) {
  std::int32_t offset;
  auto& part = PartFor(Index, offset);
  part[static_cast<std::size_t>(offset)] = Value;
}

}  // namespace core
