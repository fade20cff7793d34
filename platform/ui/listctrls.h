// The MFC classes of the list controls: CListBox, CComboBox, CHeaderCtrl, CListCtrl,
// CTreeCtrl, CDateTimeCtrl and CImageList, plus CWaitCursor. Each is a thin face over its
// window class (ListBox, ComboBox, SysHeader32, SysListView32, SysTreeView32,
// SysDateTimePick32), whose state lives in the window; owner-draw requests come back to the
// control through reflection (DrawItem, MeasureItem).
#pragma once

#include <string>
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"

// Declares no data members, so an object adds nothing to what the window holds. Indices count from
// 0, and an item's data is one pointer-sized number the caller is free to use.
class CListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  int AddString(const WCHAR* text);
  int InsertString(int index, const WCHAR* text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int SetSel(int index, BOOL select = TRUE);
  int GetSel(int index) const;
  int GetSelCount() const;
  int GetSelItems(int max, int* items) const;
  DWORD_PTR GetItemData(int index) const;
  void* GetItemDataPtr(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  // Hands over just the address as a number, so the pointed-to object stays the caller's to keep
  // alive and to free.
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  int GetItemRect(int index, RECT* rc) const;
  // Gives two results: the returned index and outside. Test outside before treating the index as a
  // hit.
  UINT ItemFromPoint(POINT pt, BOOL& outside) const;
  // Takes no buffer size, so the caller must provide room for GetTextLen(index) characters plus
  // the terminator. The overload returning a string avoids that duty.
  int GetText(int index, WCHAR* buf) const;
  std::u16string GetText(int index) const;
  int GetTextLen(int index) const;
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
  // The width in pixels the lines scroll over (WS_HSCROLL lists); 0: the client width.
  int GetHorizontalExtent() const;
  void SetHorizontalExtent(int extent);

  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  virtual void MeasureItem(MEASUREITEMSTRUCT* mis);
  // Does nothing by default, so item data that points to allocated memory is not released here; an
  // override is the place to do that.
  virtual void DeleteItem(DELETEITEMSTRUCT*) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  int AddString(const WCHAR* text);
  int InsertString(int index, const WCHAR* text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  // As with the list box, no capacity is passed: size the buffer from GetLBTextLen plus one for
  // the terminator.
  int GetLBText(int index, WCHAR* buf) const;
  std::u16string GetLBText(int index) const;
  int GetLBTextLen(int index) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  // The edit field's selection from start to end (-1: none / to the end); false without one.
  BOOL SetEditSel(int start, int end);
  void ShowDropDown(BOOL show = TRUE);
  // The open list's least width (it is never narrower than the control); the width it gets.
  int SetDroppedWidth(UINT width);
  int GetDroppedWidth() const;
  BOOL GetDroppedState() const;
  BOOL GetComboBoxInfo(COMBOBOXINFO* info) const;
  BOOL LimitText(int max);
};

class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const;
  int InsertItem(int pos, HDITEMW* item);
  BOOL DeleteItem(int pos);
  BOOL GetItem(int pos, HDITEMW* item) const;
  BOOL SetItem(int pos, HDITEMW* item);
  BOOL GetItemRect(int pos, RECT* rc) const;
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Methods pack their arguments into one LVM_ message to m_hWnd and return its answer, so the
// object keeps no copy of rows or columns that could go stale. Const methods do this through the
// global SendMessage.
class CListCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  // With the default width of -1 no width is sent, and the list then makes the column 0 pixels
  // wide; give a width here or call SetColumnWidth afterwards.
  int InsertColumn(int col, const WCHAR* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnWidth(int col) const;
  BOOL SetColumnWidth(int col, int cx);
  CHeaderCtrl* GetHeaderCtrl() const;
  int InsertItem(const LVITEMW* item);
  int InsertItem(int index, const WCHAR* text);
  int InsertItem(int index, const WCHAR* text, int image);
  // Appends the rows at the end in one batch (LVM_APPENDROWS; their texts are taken and the
  // vector left empty): the index of the first, or -1.
  int AppendRows(std::vector<LVROW>&& rows);
  BOOL SetItem(const LVITEMW* item);
  BOOL GetItem(LVITEMW* item) const;
  BOOL SetItemText(int index, int subItem, const WCHAR* text);
  std::u16string GetItemText(int index, int subItem) const;
  int GetItemText(int index, int subItem, WCHAR* buf, int len) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  int GetItemCount() const;
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  // Changes just the bits in mask. An index of -1 applies the change to all rows, and each row
  // whose state really changes is reported to the parent.
  BOOL SetItemState(int index, UINT state, UINT mask);
  UINT GetItemState(int index, UINT mask) const;
  // The search begins after start, so -1 begins at row 0. Passing each result back in walks
  // through the matches until -1 comes back.
  int GetNextItem(int start, int flags) const;
  BOOL GetItemRect(int index, RECT* rc, UINT code) const;
  BOOL GetSubItemRect(int index, int subItem, int code, RECT* rc) const;
  int HitTest(LVHITTESTINFO* info) const;
  int HitTest(POINT pt, UINT* flags = nullptr) const;
  int SubItemHitTest(LVHITTESTINFO* info);
  BOOL RedrawItems(int first, int last);
  // cx is in pixels. cy is also in pixels but is rounded away from zero to whole rows, since the
  // list scrolls vertically by rows.
  BOOL Scroll(SIZE size);
  BOOL EnsureVisible(int index, BOOL partialOk);
  int GetTopIndex() const;
  int GetCountPerPage() const;
  COLORREF GetBkColor() const;
  BOOL SetBkColor(COLORREF c);
  COLORREF GetTextColor() const;
  BOOL SetTextColor(COLORREF c);
  // CLR_DEFAULT makes the cells follow the list's background colour, and CLR_NONE leaves the cell
  // background unfilled.
  BOOL SetTextBkColor(COLORREF c);
  DWORD GetExtendedStyle() const;
  // Replaces the whole set of extended styles and returns the former set. To add one style,
  // combine it with GetExtendedStyle first.
  DWORD SetExtendedStyle(DWORD style);
  HIMAGELIST SetImageList(HIMAGELIST list, int type);

  // The base version draws nothing, so an owner-drawn list shows no row content until a derived
  // class overrides this.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Copying is deleted so that two of these objects cannot come to hold the same handle by
// assignment. The object converts to HIMAGELIST, which lets it be passed where a bare handle is
// wanted.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  int Add(HICON icon);
  int Add(HBITMAP bm, COLORREF mask);
  int GetImageCount() const;
  BOOL Draw(HDC dc, int index, POINT pt, UINT style);
  // Reads the member directly, so it needs a valid object; on a freshly constructed one the result
  // is null.
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST m_hImageList = nullptr;
};

// The walking methods are inline and differ just in the TVGN_ code given to GetNextItem. An item
// handle of 0 stands for no item, which is also what the queries without a reference item pass.
class CTreeCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  HTREEITEM InsertItem(const TVINSERTSTRUCTW* ins);
  HTREEITEM InsertItem(UINT mask, const WCHAR* text, int image, int selImage, UINT state, UINT stateMask,
                       LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  // The defaults append the item as the last one at the top level.
  HTREEITEM InsertItem(const WCHAR* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const WCHAR* text, int image, int selImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL GetItem(TVITEMW* item) const;
  BOOL SetItem(TVITEMW* item);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  std::u16string GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const WCHAR* text);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selImage);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  BOOL GetCheck(HTREEITEM item) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const { return GetNextItem(0, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(0, TVGN_CARET); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(0, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  // Looks for a real first child, so a parent whose children are yet to be inserted counts as
  // having none.
  BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != 0; }
  BOOL SelectItem(HTREEITEM item);
  BOOL EnsureVisible(HTREEITEM item);
  HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  BOOL GetItemRect(HTREEITEM item, RECT* rc, BOOL textOnly) const;
  UINT GetCount() const;
  COLORREF SetBkColor(COLORREF c);
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetBkColor() const;
  COLORREF GetTextColor() const;
  HIMAGELIST SetImageList(HIMAGELIST list, int type);
  // A null list is passed on as a null handle rather than dereferenced. The tree gets the handle
  // alone, so the CImageList object has to stay alive while the tree uses it.
  HIMAGELIST SetImageList(CImageList* list, int type) { return SetImageList(list ? list->m_hImageList : nullptr, type); }
  HIMAGELIST GetImageList(int type) const;
  BOOL SetIndent(UINT indent);
};

class CDateTimeCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  // The return value is a status, not a time: a picker may have no date chosen, so check it before
  // reading st.
  DWORD GetTime(SYSTEMTIME* st) const;
  BOOL SetTime(const SYSTEMTIME* st);
  // The display format; null gives the picker's own format back. A format without fields
  // (" ") shows just its text, and the window text is that text.
  BOOL SetFormat(const WCHAR* format);
};

// The wait cursor over every window of the program while the object lives.
class CWaitCursor {
 public:
  // Bound to scope, so the object needs a name: an unnamed temporary would end, and the wait
  // cursor with it, at the end of its own statement.
  CWaitCursor();
  ~CWaitCursor();
  // Copies are ruled out so that each construction is matched by one destruction of the same
  // object.
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
