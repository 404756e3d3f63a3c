#pragma once
// A popup menu: items with texts, check marks, greyed entries, separators and submenus. The menu
// that owns an item owns its submenu. The graphics context shows a menu for a control and reports the
// chosen item through IControl::OnPopupMenuSelection with the (sub)menu that holds it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

class IPopupMenu
{
public:
  class Item
  {
  public:
    enum Flags
    {
      kNoFlags = 0,
      kDisabled = 1 << 0,
      kTitle = 1 << 1,
      kChecked = 1 << 2,
      kSeparator = 1 << 3,
    };

    Item(const char* text, int flags = kNoFlags, int tag = -1) : mText(text ? text : ""), mFlags(flags), mTag(tag) {}
    Item(const char* text, IPopupMenu* submenu) : mText(text ? text : ""), mSubmenu(submenu) {}

    const char* GetText() const { return mText.c_str(); }
    void SetText(const char* text) { mText = text ? text : ""; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    // Chosen by the user: neither a separator, a title nor greyed.
    bool GetIsChoosable() const { return GetEnabled() && !GetIsTitle() && !GetIsSeparator(); }
    int GetTag() const { return mTag; }
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    void SetEnabled(bool on) { SetFlag(kDisabled, !on); }
    void SetChecked(bool on) { SetFlag(kChecked, on); }
    void SetTitle(bool on) { SetFlag(kTitle, on); }
    void SetSubmenu(IPopupMenu* submenu) { mSubmenu.reset(submenu); }

  private:
    void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

    std::string mText;
    int mFlags = kNoFlags;
    int mTag = -1;
    std::unique_ptr<IPopupMenu> mSubmenu;
  };

  using CompletionFunc = std::function<void(IPopupMenu* chosen)>;

  explicit IPopupMenu(const char* rootTitle = "") : mRootTitle(rootTitle ? rootTitle : "") {}
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int idx) const
  {
    return idx >= 0 && idx < NItems() ? mItems[static_cast<size_t>(idx)].get() : nullptr;
  }
  const char* GetItemText(int idx) const
  {
    const Item* item = GetItem(idx);
    return item ? item->GetText() : "";
  }

  // Appends (index -1) or inserts an item; returns it.
  Item* AddItem(Item* item, int index = -1)
  {
    if (index < 0 || index > NItems())
      index = NItems();
    mItems.insert(mItems.begin() + index, std::unique_ptr<Item>(item));
    return item;
  }
  Item* AddItem(const char* text, int index = -1, int itemFlags = Item::kNoFlags)
  {
    return AddItem(new Item(text, itemFlags), index);
  }
  // The menu takes ownership of the submenu.
  Item* AddItem(const char* text, IPopupMenu* submenu, int index = -1) { return AddItem(new Item(text, submenu), index); }
  Item* AddSeparator(int index = -1) { return AddItem(new Item("", Item::kSeparator), index); }
  void RemoveItem(int index)
  {
    if (index >= 0 && index < NItems())
      mItems.erase(mItems.begin() + index);
  }

  // Without resetEverything only the items go; with it also the chosen index and the prefix.
  void Clear(bool resetEverything = true)
  {
    if (resetEverything)
    {
      mChosenItemIdx = -1;
      mPrefix = 0;
    }
    mItems.clear();
  }

  void CheckItem(int idx, bool checked)
  {
    if (Item* item = GetItem(idx))
      item->SetChecked(checked);
  }
  void CheckItemAlone(int idx)
  {
    for (int i = 0; i < NItems(); ++i)
      CheckItem(i, i == idx);
  }
  void SetItemEnabled(int idx, bool enabled)
  {
    if (Item* item = GetItem(idx))
      item->SetEnabled(enabled);
  }
  bool IsItemChecked(int idx) const
  {
    const Item* item = GetItem(idx);
    return item && item->GetChecked();
  }

  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int idx) { mChosenItemIdx = idx; }
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  const char* GetRootTitle() const { return mRootTitle.c_str(); }
  void SetRootTitle(const char* title) { mRootTitle = title ? title : ""; }
  // 0 none, 1 numbers the items "1: ", 2 "001: ".
  void SetPrefix(int count) { mPrefix = count; }
  int GetPrefix() const { return mPrefix; }

  bool HasSubmenus() const
  {
    for (const auto& item : mItems)
      if (item->GetSubmenu())
        return true;
    return false;
  }

  // Called after OnPopupMenuSelection with the menu that holds the chosen item, or null.
  void SetFunction(CompletionFunc func) { mFunc = std::move(func); }
  const CompletionFunc& GetFunction() const { return mFunc; }

private:
  std::vector<std::unique_ptr<Item>> mItems;
  int mChosenItemIdx = -1;
  int mPrefix = 0;
  std::string mRootTitle;
  CompletionFunc mFunc;
};

} // namespace igraphics
} // namespace iplug
