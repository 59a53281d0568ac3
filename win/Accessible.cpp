#include "win/Accessible.h"

#include <commctrl.h>
#include <stdio.h>

#include "win/DllSearch.h"

namespace {

using LresultFromObjectCall = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectCall = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

// The accessibility library, oleacc.dll, from the system directory at the
// first request: it is not one of the system's known DLLs, and an import
// would be looked for beside the program first (on the CD).
template <class Call>
Call OleaccEntry(const char* name)
{
    static HMODULE library = LoadSystemLibrary("oleacc.dll");
    FARPROC proc = library != nullptr ? GetProcAddress(library, name) : nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(proc));
}

// UI Automation's LiveSetting property, which the system reads from an
// annotation of a control: a polite region's changes are read once the
// reader has finished what it says.
constexpr GUID LiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr long LivePolite = 1;
// oleacc's annotation service, CLSID_AccPropServices, and its interface
// (mingw-w64 declares no __uuidof for it).
constexpr GUID AccPropServicesClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID AccPropServicesInterface = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

bool IsSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

HRESULT Text(const std::wstring& text, BSTR* result)
{
    *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

std::wstring WideText(const char* text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// The accessible object of one AccessibleControl: its own answers for the
// control itself, the system's proxy's for the rest. Readers call it on the
// control's thread (the system marshals their calls there), so it reads the
// control without locks. Once cut off, it answers that it is gone.
class AccessibleObject : public IAccessible {
public:
    AccessibleObject(AccessibleControl& control, HWND window) : control(&control)
    {
        static const auto create = OleaccEntry<CreateStdAccessibleObjectCall>("CreateStdAccessibleObject");
        if (create == nullptr ||
            FAILED(create(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&proxy))))
            proxy = nullptr;
    }

    void CutOff()
    {
        control = nullptr;
        if (proxy != nullptr)
            proxy->Release();
        proxy = nullptr;
        // Readers in other processes that still hold the object get an
        // error from now on instead of a call into a window that is gone.
        CoDisconnectObject(this, 0);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *result = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = InterlockedDecrement(&references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers use the interface's own methods; there is no type
    // information to give.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible: what the control answers for itself.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        if (Gone())
            return RPC_E_DISCONNECTED;
        if (IsSelf(child) && (control->hasName || control->decoration))
            return control->decoration ? S_FALSE : Text(control->name, result);
        return proxy->get_accName(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        if (Gone())
            return RPC_E_DISCONNECTED;
        if (IsSelf(child) && control->hasDescription)
            return Text(control->description, result);
        return proxy->get_accDescription(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* result) override
    {
        VariantInit(result);
        if (Gone())
            return RPC_E_DISCONNECTED;
        long role = 0;
        if (!IsSelf(child) || !control->AccessibleRole(role))
            return proxy->get_accRole(child, result);
        result->vt = VT_I4;
        result->lVal = role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* result) override
    {
        VariantInit(result);
        if (Gone())
            return RPC_E_DISCONNECTED;
        HRESULT hr = proxy->get_accState(child, result);
        if (!IsSelf(child))
            return hr;
        long system = SUCCEEDED(hr) && result->vt == VT_I4 ? result->lVal : 0;
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = control->AccessibleState(system);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        if (Gone())
            return RPC_E_DISCONNECTED;
        std::wstring value;
        if (IsSelf(child) && control->AccessibleValue(value))
            return Text(value, result);
        return proxy->get_accValue(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        if (Gone())
            return RPC_E_DISCONNECTED;
        std::wstring action;
        if (IsSelf(child) && control->AccessibleDefaultAction(action))
            return Text(action, result);
        return proxy->get_accDefaultAction(child, result);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        if (Gone())
            return RPC_E_DISCONNECTED;
        std::wstring action;
        if (!IsSelf(child) || !control->AccessibleDefaultAction(action))
            return proxy->accDoDefaultAction(child);
        return control->DoAccessibleDefaultAction() ? S_OK : DISP_E_MEMBERNOTFOUND;
    }

    // IAccessible: the rest is the proxy's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** result) override
    {
        *result = nullptr;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accParent(result);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* result) override
    {
        *result = 0;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accChildCount(result);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** result) override
    {
        *result = nullptr;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accChild(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accHelp(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        *file = nullptr;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* result) override
    {
        *result = nullptr;
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accKeyboardShortcut(child, result);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* result) override
    {
        VariantInit(result);
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accFocus(result);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* result) override
    {
        VariantInit(result);
        return Gone() ? RPC_E_DISCONNECTED : proxy->get_accSelection(result);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return Gone() ? RPC_E_DISCONNECTED : proxy->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        return Gone() ? RPC_E_DISCONNECTED : proxy->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* result) override
    {
        VariantInit(result);
        return Gone() ? RPC_E_DISCONNECTED : proxy->accNavigate(direction, start, result);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* result) override
    {
        VariantInit(result);
        return Gone() ? RPC_E_DISCONNECTED : proxy->accHitTest(x, y, result);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    virtual ~AccessibleObject() = default;
    bool Gone() const { return control == nullptr || proxy == nullptr; }

    LONG references = 1;
    AccessibleControl* control;
    IAccessible* proxy = nullptr;
};

AccessibleControl::~AccessibleControl()
{
    CutOff();
}

void AccessibleControl::SetAccessibleName(const char* text)
{
    name = WideText(text);
    hasName = true;
}

void AccessibleControl::SetAccessibleDescription(const char* text)
{
    description = WideText(text);
    hasDescription = true;
}

void AccessibleControl::MarkAsDecoration()
{
    decoration = true;
    role = ROLE_SYSTEM_GRAPHIC;
}

void AccessibleControl::NotifyStateChange() const
{
    if (Handle() != nullptr)
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, Handle(), OBJID_CLIENT, CHILDID_SELF);
}

bool AccessibleControl::AccessibleRole(long& result) const
{
    if (role == 0)
        return false;
    result = role;
    return true;
}

long AccessibleControl::AccessibleState(long systemState) const
{
    // A picture never takes the focus, whatever the proxy says (Wine's
    // calls every control focusable).
    if (decoration || role == ROLE_SYSTEM_GRAPHIC)
        return systemState & ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
    return systemState;
}

bool AccessibleControl::AccessibleValue(std::wstring&) const
{
    return false;
}

bool AccessibleControl::AccessibleDefaultAction(std::wstring&) const
{
    return false;
}

LRESULT AccessibleControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETOBJECT:
        // Only the client object is ours; the window's frame, and UI
        // Automation's own request, stay the system's.
        static const auto lresultFromObject = OleaccEntry<LresultFromObjectCall>("LresultFromObject");
        if (static_cast<LONG>(lParam) != OBJID_CLIENT || lresultFromObject == nullptr)
            break;
        if (object == nullptr)
            object = new AccessibleObject(*this, Handle());
        return lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    case WM_DESTROY:
        CutOff();
        break;
    default:
        break;
    }
    return Control::OnMessage(msg, wParam, lParam);
}

void AccessibleControl::CutOff()
{
    if (object == nullptr)
        return;
    object->CutOff();
    object->Release();
    object = nullptr;
}

bool AccessibleProgressBar::AccessibleValue(std::wstring& result) const
{
    PBRANGE range = {};
    SendMessageA(Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    auto position = static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
    int span = range.iHigh - range.iLow;
    int percent = span > 0 ? MulDiv(position - range.iLow, 100, span) : 0;
    wchar_t text[16];
    swprintf(text, sizeof text / sizeof text[0], L"%d%%", percent);
    result = text;
    return true;
}

void AnnounceText(HWND text)
{
    // Windows 10 1709 and later read a live region's change; a system
    // without the property (and Wine, whose service takes no annotation)
    // still gets the event, which readers of their own rules may take.
    IAccPropServices* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(AccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER, AccPropServicesInterface,
                                   reinterpret_cast<void**>(&services)))) {
        VARIANT polite;
        VariantInit(&polite);
        polite.vt = VT_I4;
        polite.lVal = LivePolite;
        services->SetHwndProp(text, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, LiveSettingProperty, polite);
        services->Release();
    }
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, text, OBJID_CLIENT, CHILDID_SELF);
}
