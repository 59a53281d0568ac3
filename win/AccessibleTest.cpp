/*
 * Checks what a screen reader would get from AccessibleControl and AccessibleProgressBar once they
 * are attached to real windows. The fixture starts COM, loads the common controls and makes a
 * hidden parent. Each test attaches an object to a child of that parent. Most then ask through
 * Hear, which copies the answers into a Heard and releases the accessible object; the last test
 * holds the object itself, to ask it again once its window has gone.
 */
#include "win/Accessible.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "win/DllSearch.h"

// The controls' accessible objects as a reader in this process gets them
// (AccessibleObjectFromWindow sends WM_GETOBJECT as for a reader outside).
namespace {

struct Heard {
    bool reached = false;
    bool hasName = false;
    std::wstring name;
    std::wstring value;
    long role = 0;
    long state = 0;
};

VARIANT Self()
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

Heard Hear(HWND window)
{
    Heard heard;
    IAccessible* object = nullptr;
    // __uuidof: mingw-w64's IID_IAccessible reads as a wrong GUID.
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return heard;
    heard.reached = true;
    BSTR text = nullptr;
    HRESULT hr = object->get_accName(Self(), &text);
    // S_FALSE is a success code too and means that there is no name, so SUCCEEDED would not do
    // here.
    heard.hasName = hr == S_OK && text != nullptr;
    heard.name = text != nullptr ? text : L"";
    SysFreeString(text);
    // Already freed: a call that fails without writing to text must not leave the old pointer to
    // be freed twice.
    text = nullptr;
    if (object->get_accValue(Self(), &text) == S_OK && text != nullptr)
        heard.value = text;
    SysFreeString(text);
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(object->get_accRole(Self(), &v)) && v.vt == VT_I4)
        heard.role = v.lVal;
    // Back to VT_EMPTY, so that the type check on the state cannot pass on what the role left.
    VariantClear(&v);
    if (SUCCEEDED(object->get_accState(Self(), &v)) && v.vt == VT_I4)
        heard.state = v.lVal;
    VariantClear(&v);
    object->Release();
    return heard;
}

class AccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S_FALSE, for COM already initialised on this thread, counts as well: it too must be
        // matched by CoUninitialize.
        com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_TRUE(LoadCommonControls());
        parent = CreateWindowExA(0, "Static", "parent", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, parent);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp failed, so parent may still be null.
        if (parent != nullptr)
            DestroyWindow(parent);
        if (com)
            CoUninitialize();
    }
    HWND Child(const char* className, const char* text, DWORD style = 0)
    {
        return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 20, parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }

    bool com = false;
    HWND parent = nullptr;
};

}  // namespace

TEST_F(AccessibleTest, ANameSetReplacesTheOneTheSystemWouldGive)
{
    AccessibleControl field;
    field.SetAccessibleName("Quorvex Engine size");
    ASSERT_TRUE(field.Attach(Child("Edit", "0.19", ES_READONLY)));
    Heard heard = Hear(field.Handle());
    ASSERT_TRUE(heard.reached);
    EXPECT_EQ(L"Quorvex Engine size", heard.name);
    // The rest is the system's: the field's text is its value.
    EXPECT_EQ(L"0.19", heard.value);
}

TEST_F(AccessibleTest, ADecorationIsAGraphicWithNoNameNeverFocused)
{
    AccessibleControl picture;
    picture.MarkAsDecoration();
    ASSERT_TRUE(picture.Attach(Child("Static", "\xff\xffl", SS_BITMAP)));
    Heard heard = Hear(picture.Handle());
    ASSERT_TRUE(heard.reached);
    EXPECT_FALSE(heard.hasName);
    EXPECT_EQ(ROLE_SYSTEM_GRAPHIC, heard.role);
    EXPECT_EQ(0, heard.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED));
}

TEST_F(AccessibleTest, AProgressBarsValueIsItsPositionInItsRange)
{
    AccessibleProgressBar bar;
    ASSERT_TRUE(bar.Attach(Child(PROGRESS_CLASSA, "")));
    struct Case {
        int range;
        int position;
        const wchar_t* value;
    };
    for (const Case& c : {Case{1, 0, L"0%"}, Case{64, 16, L"25%"}, Case{3, 2, L"67%"}, Case{64, 64, L"100%"}}) {
        // Range first, since the bar limits a position to the range it has: 16 sent while the
        // range was still 0 to 1 would become 1. The case 2 of 3 is 66.7 percent and expected as
        // 67%, so the value must be rounded, not cut.
        SendMessageA(bar.Handle(), PBM_SETRANGE, 0, MAKELPARAM(0, c.range));
        SendMessageA(bar.Handle(), PBM_SETPOS, static_cast<WPARAM>(c.position), 0);
        EXPECT_EQ(c.value, Hear(bar.Handle()).value) << c.position << " of " << c.range;
    }
}

TEST_F(AccessibleTest, AReaderHoldingTheObjectAfterTheWindowWentGetsAnError)
{
    AccessibleControl field;
    field.SetAccessibleName("Name");
    ASSERT_TRUE(field.Attach(Child("Edit", "")));
    IAccessible* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(field.Handle(), static_cast<DWORD>(OBJID_CLIENT),
                                                     __uuidof(IAccessible), reinterpret_cast<void**>(&object))));
    // The reference taken above is still held, so the call below has an object to ask and must
    // fail without writing a name.
    DestroyWindow(field.Handle());
    BSTR name = nullptr;
    EXPECT_TRUE(FAILED(object->get_accName(Self(), &name)));
    EXPECT_EQ(nullptr, name);
    object->Release();
}
