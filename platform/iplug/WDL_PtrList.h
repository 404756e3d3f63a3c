/*
 * Keeps raw pointers in a vector and frees objects only when Delete or Empty is asked to; copying
 * is disabled so two lists cannot free the same objects.
 */
#pragma once
// Owning-or-not list of pointers, the framework's list type.
#include <vector>

template <class T>
class WDL_PtrList
{
public:
  WDL_PtrList() = default;
  WDL_PtrList(const WDL_PtrList&) = delete;
  WDL_PtrList& operator=(const WDL_PtrList&) = delete;

  int GetSize() const { return static_cast<int>(mList.size()); }
  // Out-of-range indexes, negative ones included, give nullptr instead of failing.
  T* Get(int i) const { return i >= 0 && i < GetSize() ? mList[static_cast<size_t>(i)] : nullptr; }
  T* Add(T* item) { mList.push_back(item); return item; }
  T* const* GetList() const { return mList.data(); }

  // Removes entry i, deleting the object when asked.
  void Delete(int i, bool wantDelete = false)
  {
    if (i < 0 || i >= GetSize())
      return;
    if (wantDelete)
      delete mList[static_cast<size_t>(i)];
    mList.erase(mList.begin() + i);
  }

  void Empty(bool wantDelete = false)
  {
    if (wantDelete)
      for (T* p : mList)
        delete p;
    mList.clear();
  }

  // Compares pointers, not objects, and returns the first match or -1.
  int Find(const T* item) const
  {
    for (int i = 0; i < GetSize(); ++i)
      if (mList[static_cast<size_t>(i)] == item)
        return i;
    return -1;
  }

private:
  std::vector<T*> mList;
};
