// The desktop on Windows:
//  [X] CanOpenWindow: a windowed program always has its desktop.
//  [X] SetProgramIcon: nothing to do here; the window class takes icon resource 1 of the
//      program (app/setup.rc), which Explorer and the task bar show too.
//  [X] ChooseFolder: the shell's own file dialog (IFileDialog) picking folders, from the current
//      folder; the folder is given in UTF-8, whatever letters its name has.
#include <windows.h>
// After windows.h, which they need.
#include <shobjidl.h>

#include <optional>
#include <string>

#include "app/desktop.h"

namespace app {

namespace {

// A COM interface pointer released when it goes.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface* operator->() const { return p_; }
  Interface** out() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

// `wide` in UTF-8.
std::string Utf8(const wchar_t* wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string text(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(n) - 1);
  return text;
}

}  // namespace

bool CanOpenWindow(std::string& why) {
  why.clear();
  return true;
}

void SetProgramIcon() {}

std::optional<std::string> ChooseFolder(const std::string& title) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> chosen;
  {
    ComPtr<IFileDialog> dialog;
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IFileDialog, reinterpret_cast<void**>(dialog.out())))) {
      FILEOPENDIALOGOPTIONS options = 0;
      dialog->GetOptions(&options);
      dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      const int n = ::MultiByteToWideChar(CP_ACP, 0, title.c_str(), -1, nullptr, 0);
      std::wstring wide_title(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
      ::MultiByteToWideChar(CP_ACP, 0, title.c_str(), -1, wide_title.data(), n);
      dialog->SetTitle(wide_title.c_str());
      ComPtr<IShellItem> item;
      if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(item.out()))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
          const std::string name = Utf8(path);
          if (!name.empty()) chosen = name;
          ::CoTaskMemFree(path);
        }
      }
    }
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return chosen;
}

}  // namespace app
