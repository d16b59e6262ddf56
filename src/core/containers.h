// The report's small containers. They know nothing of what they hold; UndefinedValue is an
// ordinary value to them. Indexes outside a list raise EListError and change nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// Root of the objects an item may own.
class TObject {
 public:
  virtual ~TObject() = default;
};

class TVoskDoubleList {
 public:
  virtual ~TVoskDoubleList() = default;
  int Count() const { return static_cast<int>(Values.size()); }
  double Get(int Index) const;
  void Put(int Index, double Value);
  void Insert(int Index, double Value);
  virtual void Add(double Value) { Values.push_back(Value); }
  virtual void Clear() { Values.clear(); }
  virtual void Delete(int Index);

 private:
  std::vector<double> Values;
};

struct TDoubleAndString {
  std::string Text;
  double Value = 0.0;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::unique_ptr<TObject> Obj;  // owned: destroyed with the item
};

struct TDoubleAndDouble {
  double First = 0.0;
  double Second = 0.0;
  std::int32_t Tag = 0;
};

// An owning list of items; Clear and destruction destroy every item.
template <class TItem>
class TOwningList {
 public:
  int Count() const { return static_cast<int>(ItemsList.size()); }
  TItem& Items(int Index) { return *ItemsList[Checked(Index)]; }
  const TItem& Items(int Index) const { return *ItemsList[Checked(Index)]; }
  void Clear() { ItemsList.clear(); }

 protected:
  std::size_t Checked(int Index) const;
  std::vector<std::unique_ptr<TItem>> ItemsList;
};

class TVoskDoubleAndStringList : public TOwningList<TDoubleAndString> {
 public:
  void Add(std::string Text, std::int32_t Int1, double Value, std::int32_t Int2,
           std::unique_ptr<TObject> Obj = nullptr);
};

class TVoskDoubleAndDoubleList : public TOwningList<TDoubleAndDouble> {
 public:
  void Add(std::int32_t Tag, double First, double Second);
};

// A large bit set in three parts (0..32000, 32001..64000, 64001..Size).
class TVoskBits {
 public:
  explicit TVoskBits(std::int32_t Size);
  // The report walks every bit of the first part for a thousand candidates: that path is
  // inline and the rest checks and picks its part out of line.
  bool GetBit(std::int32_t Index) const {
    if (Index >= 0 && Index < static_cast<std::int32_t>(Part0.size()))
      return Part0[static_cast<std::size_t>(Index)];
    return GetBitSlow(Index);
  }
  void SetBit(std::int32_t Index, bool Value) {
    if (Index >= 0 && Index < static_cast<std::int32_t>(Part0.size()))
      Part0[static_cast<std::size_t>(Index)] = Value;
    else
      SetBitSlow(Index, Value);
  }
  std::int32_t Size() const { return SizeValue; }

 private:
  bool GetBitSlow(std::int32_t Index) const;
  void SetBitSlow(std::int32_t Index, bool Value);
  std::vector<bool>& PartFor(std::int32_t Index, std::int32_t& Offset);
  const std::vector<bool>& PartFor(std::int32_t Index, std::int32_t& Offset) const;
  std::vector<bool> Part0, Part1, Part2;
  std::int32_t SizeValue;
};

}  // namespace core
