// The person editor's photo (see cdlg_persone.h): the photo bitmap and its preparation,
// loading a picture from a file into it, the fit of a picture into a box, painting the
// picture control, and reading and writing the blob PHOTO.
#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

using namespace Gdiplus;

namespace {

// Keeps the person's photo as one fixed-size 24-bit pixel buffer, m_pPhotoBits, which belongs to
// the DIB section m_hPhoto selected into m_hMemDC. MakePhotoBitmap must run first: loading,
// reading and writing return early without the buffer. A picture file is drawn into it through the
// memory DC, a stored blob is read into it raw, and in both cases m_pImg is then rebuilt from
// m_hPhoto for painting. m_ImgState picks what PaintImg shows: 0 the default picture, 1 the stored
// photo, 2 a picture loaded from a file. WriteImg stores the raw buffer.
constexpr DWORD kSegMax = 65535;
const WCHAR kLoadErr[] = u"Ошибка загрузки фото";

// The blob into the pixel buffer, segment by segment; the buffer was cleared before.
bool Read_Img_Data(isc_blob_handle* blob, void* user, std::int32_t userInt) {
  BYTE* buf = static_cast<BYTE*>(user);
  const DWORD total = static_cast<DWORD>(userInt);
  DWORD done = 0;
  ISC_STATUS_ARRAY status{};
  while (done < total) {
    // isc_get_segment takes its buffer length as an unsigned short, so a request is capped at
    // 65535. A total of 150000 is asked for as 65535, 65535 and 18930 when the segments fill each
    // request.
    const DWORD ask = std::min(total - done, kSegMax);
    unsigned short len = 0;
    const ISC_STATUS rc = isc_get_segment(status, blob, &len, static_cast<unsigned short>(ask),
                                          reinterpret_cast<ISC_SCHAR*>(buf + done));
    // The end of the blob counts as success, so a photo shorter than the buffer keeps the fill the
    // caller put there.
    if (rc == isc_segstr_eof) break;
    // isc_segment means the segment was longer than the request; its remainder comes with the next
    // call, so it is no error.
    if (rc != 0 && rc != isc_segment) {
      LOG_MSSG("GET_DATA. isc_get_segment. data_len: %u   cnt_Bytes: %u:", total, done);
      DB_LogStatusLines(status);
      return false;
    }
    // A short blob fills the buffer only as far as it goes.
    done += std::min<DWORD>(len, ask);
    if (len == 0) break;
  }
  return true;
}

bool Write_Img_Data(isc_blob_handle* blob, void* user, std::int32_t userInt) {
  const BYTE* buf = static_cast<const BYTE*>(user);
  const DWORD total = static_cast<DWORD>(userInt);
  DWORD done = 0;
  ISC_STATUS_ARRAY status{};
  while (done < total) {
    // The last piece is just what is left, so no byte beyond the buffer is stored.
    const DWORD n = std::min(total - done, kSegMax);
    if (isc_put_segment(status, blob, static_cast<unsigned short>(n),
                        reinterpret_cast<const ISC_SCHAR*>(buf + done)) != 0) {
      LOG_MSSG("%s. \"%s\"", "Write_Img_Data", "isc_put_segment");
      LOG_MSSG("PUT_DATA");
      DB_LogStatusLines(status);
      return false;
    }
    done += n;
  }
  return true;
}

// Whether the reader was called: a NULL blob leaves the flag unset.
struct ReadCtx {
  BYTE* buf;
  bool called;
};
bool Read_Img_Ctx(isc_blob_handle* blob, void* user, std::int32_t userInt) {
  auto* ctx = static_cast<ReadCtx*>(user);
  ctx->called = true;
  return Read_Img_Data(blob, ctx->buf, userInt);
}

}  // namespace

void cDlg_Persone::MakePhotoBitmap() {
  if (!m_pImgDefault) {
    m_pImgDefault = Bitmap::FromResource(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_P_DEFAULT));
    m_bHasDefault = m_pImgDefault && m_pImgDefault->GetLastStatus() == Ok && m_pImgDefault->GetWidth() > 0;
  }
  CWnd* pic = GetDlgItem(IDC_P_PHOTO);
  if (!pic) return;
  pic->GetClientRect(&m_rcPhoto);
  HDC wdc = ::GetDC(pic->m_hWnd);
  if (!m_hMemDC) m_hMemDC = CreateCompatibleDC(wdc);
  if (!m_hPhoto) {
    BITMAPINFO bi{};
    // The negative height makes the rows run from the top down.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), PHOTO_W, -PHOTO_H, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    m_hPhoto = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pPhotoBits = static_cast<BYTE*>(bits);
    if (!m_hPhoto) LOG_ERR("CreateDIBSection");
  }
  ::ReleaseDC(pic->m_hWnd, wdc);
  if (m_hMemDC && m_hPhoto) SelectObject(m_hMemDC, m_hPhoto);
  const INT W = m_rcPhoto.right - m_rcPhoto.left, H = m_rcPhoto.bottom - m_rcPhoto.top;
  m_FitDefault = IMG_FIT{};
  if (m_bHasDefault) {
    m_FitDefault.cx = static_cast<INT>(m_pImgDefault->GetWidth());
    m_FitDefault.cy = static_cast<INT>(m_pImgDefault->GetHeight());
    // dx and dy hold the whole spare space and are halved when drawn: a picture 100 wide in a
    // control 140 wide gets dx 40 and starts at 20. A picture larger than the control gets a
    // negative value and is centred with its edges cut off.
    m_FitDefault.dx = W - m_FitDefault.cx;
    m_FitDefault.dy = H - m_FitDefault.cy;
  }
  m_Fit = IMG_FIT{};
}

void cDlg_Persone::FreeImg() {
  delete m_pImg;
  m_pImg = nullptr;
}

void cDlg_Persone::FitImg(INT W, INT H) {
  if (!m_pImg) {
    m_Fit = IMG_FIT{};
    return;
  }
  m_Fit = FitImgSize(W, H, static_cast<INT>(m_pImg->GetWidth()), static_cast<INT>(m_pImg->GetHeight()));
}

bool cDlg_Persone::LoadImgFromFile(const WCHAR* path) {
  if (!m_pPhotoBits || !m_hMemDC) return false;
  Bitmap* file = Bitmap::FromFile(path, FALSE);
  if (!file || file->GetLastStatus() != Ok || file->GetWidth() == 0 || file->GetHeight() == 0) {
    delete file;
    return false;
  }
  // Reached only with a readable file, so a bad one leaves the present photo and the pixels
  // untouched.
  FreeImg();
  const IMG_FIT fit = FitImgSize(PHOTO_W, PHOTO_H, static_cast<INT>(file->GetWidth()), static_cast<INT>(file->GetHeight()));
  // The whole picture white first, then the file's picture fitted and centred.
  std::memset(m_pPhotoBits, 0xFF, PHOTO_BYTES);
  {
    // The inner block ends the Graphics object before m_hPhoto is wrapped in a new Bitmap.
    Graphics g(m_hMemDC);
    g.SetInterpolationMode(InterpolationModeBicubic);
    g.DrawImage(file, fit.dx / 2, fit.dy / 2, fit.cx, fit.cy);
  }
  delete file;
  m_pImg = new Bitmap(m_hPhoto, nullptr);
  FitImg(m_rcPhoto.right - m_rcPhoto.left, m_rcPhoto.bottom - m_rcPhoto.top);
  return true;
}

void cDlg_Persone::LoadImgFile() {
  // A picture needs a selected person or the mode for a new one, m_Mode 1.
  if (!Persone() && m_Mode != 1) return;
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Выберите файл", u"image files\0*.jpg;*.png;*.bmp;\0\0", 0, path, true, nullptr);
  if (!path[0]) return;
  if (!LoadImgFromFile(path)) {
    LOG_MSSG("LoadImgFile: %s", Utf8FromUtf16(path).c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, kLoadErr, nullptr);
    return;
  }
  m_ImgState = 2;
  DrawImg();
}

void cDlg_Persone::DrawImg() {
  if (CWnd* pic = GetDlgItem(IDC_P_PHOTO)) pic->Invalidate(FALSE);
}

void cDlg_Persone::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
  if (!dis) return;
  // The owner-drawn buttons paint themselves; only the photo is the form's.
  if (id != IDC_P_PHOTO) {
    CWnd::OnDrawItem(id, dis);
    return;
  }
  PaintImg(dis->hDC);
}

void cDlg_Persone::PaintImg(HDC dc) {
  const INT W = m_rcPhoto.right - m_rcPhoto.left, H = m_rcPhoto.bottom - m_rcPhoto.top;
  Graphics g(dc);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  GraphicsPath path;
  GetRoundRectPath(&path, 3, 3, W - 7, H - 7, Layout.FRAME_RAD);
  Pen frame(GpColor(Layout.clr_Frame));
  g.DrawPath(&frame, &path);
  // A yellow face marks a picture taken from a file, as opposed to the stored photo.
  SolidBrush face(GpColor(m_pImg && m_ImgState == 2 ? Layout.clr_Yellow : Layout.clr_Dlg_Detail_bck));
  g.FillPath(&face, &path);
  GraphicsPath outer;
  GetRoundRectPath(&outer, 1, 1, W - 3, H - 2, Layout.FRAME_RAD);
  Pen white(Color(255, 255, 255));
  g.DrawPath(&white, &outer);
  if (m_ImgState != 0 && m_pImg) {
    ImageAttributes attr;
    // Pure white turns transparent, so the white margins around a fitted picture show the face
    // colour beneath; pure white pixels inside the picture do so too.
    attr.SetColorKey(Color(255, 255, 255), Color(255, 255, 255));
    g.DrawImage(m_pImg, Rect(m_Fit.dx / 2 + 3, m_Fit.dy / 2 + 3, m_Fit.cx - 6, m_Fit.cy - 6), 0, 0, PHOTO_W, PHOTO_H,
                UnitPixel, &attr);
  } else if (m_ImgState == 0 && m_bHasDefault) {
    g.DrawImage(m_pImgDefault, m_FitDefault.dx / 2, m_FitDefault.dy / 2);
  }
}

void cDlg_Persone::ReadImg(DWORD idP) {
  // ID 0 would read the blob of every row.
  if (idP == 0 || !m_pPhotoBits) return;
  std::memset(m_pPhotoBits, 0xFF, PHOTO_BYTES);
  ReadCtx ctx{m_pPhotoBits, false};
  const bool ok = DB_ReadBlob(Tbl(), "PHOTO", static_cast<std::int32_t>(idP), Read_Img_Ctx, &ctx, PHOTO_BYTES);
  if (!ok) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, kLoadErr, nullptr);
    return;
  }
  if (!ctx.called) return;  // PHOTO is NULL: the default picture stays
  FreeImg();
  m_pImg = new Bitmap(m_hPhoto, nullptr);
  FitImg(m_rcPhoto.right - m_rcPhoto.left, m_rcPhoto.bottom - m_rcPhoto.top);
  // Set last: after a failure or a NULL blob the state stays what the caller set, 0 in
  // OnSelPersone, so the default picture is painted.
  m_ImgState = 1;
}

bool cDlg_Persone::WriteImg(DWORD idP) {
  if (idP == 0 || !m_pPhotoBits) return false;
  // The whole buffer is stored, margins included, which is the layout ReadImg expects back.
  return DB_WritedBlob(Tbl(), "PHOTO", static_cast<std::int32_t>(idP), Write_Img_Data, m_pPhotoBits, PHOTO_BYTES);
}
