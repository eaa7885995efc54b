#pragma once
// Base of everything the GUI host draws: a visibility flag and a one-time initialisation. Init runs
// InitElement the first time only; Update runs UpdateElement every frame (visible or not); Draw is the
// element's own. Show, Hide and ToggleVisibility go through SetVisibility, so a window's console variable
// follows them.

namespace Vuri {

class GuiElement {
public:
    GuiElement() = default;
    explicit GuiElement(bool visible) : mIsVisible(visible) {}
    virtual ~GuiElement() = default;

    void Init();
    bool IsInitialized() const { return mIsInitialized; }
    void Update() { UpdateElement(); }
    virtual void Draw() = 0;

    void Show() { SetVisibility(true); }
    void Hide() { SetVisibility(false); }
    void ToggleVisibility() { SetVisibility(!IsVisible()); }
    bool IsVisible() const { return mIsVisible; }
    virtual void SetVisibility(bool visible) { mIsVisible = visible; }

protected:
    virtual void DrawElement() = 0;
    virtual void InitElement() = 0;
    virtual void UpdateElement() = 0;

    bool mIsVisible = false;

private:
    bool mIsInitialized = false;
};

// A menu bar the GUI host can draw above its windows. Nothing in this program makes one; embedders derive
// their own.
class GuiMenuBar : public GuiElement {
public:
    using GuiElement::GuiElement;
};

}  // namespace Vuri
