/*
 * Binds the UI component classes to the names templates use for them, and their settings to string
 * names through member pointers. Settings shared by several types are bound once on a base such as
 * Graphic, Selectable or LayoutGroup, and the derived types refer to it with Base. The strings are
 * separate from the C++ names: renaming a member leaves templates as they are, while changing a
 * string changes what templates must write.
 */
#include "engine/core/TypeRegistry.h"
#include "engine/ui/CameraImage.h"
#include "engine/ui/FieldActions.h"
#include "engine/ui/ParticleEmitter.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiJson.h"

namespace engine {

// Bases are registered ahead of the types that name them in Base: Graphic before Image and Text,
// Selectable before Button, LayoutGroup before its vertical and horizontal forms. Add a new
// derived type below its base to keep this order.
void RegisterUiTypes(TypeRegistry& t) {
    t.Register<RectTransform>("RectTransform");
    // Canvas::ScaleFor clamps matchWidthOrHeight to 0..1: 0 scales by width alone, 1 by height
    // alone. A zero or negative side in referenceResolution gives a scale of 1.
    t.Register<Canvas>("Canvas")
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("sortOrder", &Canvas::sortOrder)
        .Field("raycasts", &Canvas::raycasts);
    // GroupStateOf combines these up the parent chain: alpha multiplies, the two flags are anded,
    // and ignoreParentGroups ends the walk at this group.
    t.Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    t.Register<RectMask>("RectMask");
    // No fields here: its events are reached by name through EventTrigger::FindEvent.
    t.Register<EventTrigger>("EventTrigger");

    // Draw is pure virtual, so no plain Graphic can exist; this entry carries the fields its
    // derived types share. tint has no entry, being the run-time multiplier that buttons apply.
    t.Register<Graphic>("Graphic")
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget);
    // The template's "sprite" is an asset name, not the Sprite member. UIImage::Resolve looks it
    // up at draw time, and a valid Sprite set in code wins over it. fillMethod and fillAmount
    // count only while the type is Filled.
    t.Register<UIImage>("Image")
        .Base<Graphic>()
        .Field("sprite", &UIImage::spriteName)
        .Field("type", &UIImage::type)
        .Field("imageType", &UIImage::type)  // "type" names the component in a template
        .Field("fillMethod", &UIImage::fillMethod)
        .Field("fillAmount", &UIImage::fillAmount)
        .Field("cornerRadius", &UIImage::cornerRadius)
        .Field("circle", &UIImage::circle)
        .Field("outlineWidth", &UIImage::outlineWidth)
        .Field("outlineColor", &UIImage::outlineColor)
        .Field("preserveAspect", &UIImage::preserveAspect);
    t.Register<CameraImage>("CameraImage").Base<Graphic>();
    // A maxLines of 0 sets no limit by itself; with both ellipsis and wrap on, the limit then
    // comes from the rectangle's height.
    t.Register<UIText>("Text")
        .Base<Graphic>()
        .Field("text", &UIText::text)
        .Field("fontSize", &UIText::fontSize)
        .Field("alignment", &UIText::alignment)
        .Field("wrap", &UIText::wrap)
        .Field("lineSpacing", &UIText::lineSpacing)
        .Field("ellipsis", &UIText::ellipsis)
        .Field("maxLines", &UIText::maxLines);

    t.Register<UIIcon>("Icon")
        .Base<Graphic>()
        .Field("icon", &UIIcon::icon)
        .Field("size", &UIIcon::size);

    // The lambdas give Play and Stop a plain form that takes just the emitter and returns nothing.
    t.Register<ParticleEmitter>("ParticleEmitter")
        .Base<Graphic>()
        .Field("playOnAwake", &ParticleEmitter::playOnAwake)
        .MethodFn("Play", [](ParticleEmitter& e) { e.Play(); })
        .MethodFn("Stop", [](ParticleEmitter& e) { e.Stop(); })
        .Field("settings", &ParticleEmitter::settings);

    t.Register<Selectable>("Selectable")
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("normalColor", &Selectable::normalColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("highlightedColor", &Selectable::highlightedColor)
        .Field("disabledColor", &Selectable::disabledColor);
    t.Register<Button>("Button").Base<Selectable>();
    // "isOn" writes startOn, just as Slider binds "value" to startValue and InputField binds
    // "text" to startText. Searching the classes for the template name alone can miss the member
    // it sets.
    t.Register<Toggle>("Toggle")
        .Base<Selectable>()
        .Field("isOn", &Toggle::startOn)
        .Field("graphic", &Toggle::graphic)
        .Field("group", &Toggle::group);
    t.Register<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    t.Register<Slider>("Slider")
        .Base<Selectable>()
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("value", &Slider::startValue);
    // Only textComponent is registered as required; a field can do without a placeholder.
    t.Register<InputField>("InputField")
        .Base<Selectable>()
        .RequiredField("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("contentType", &InputField::contentType)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("readOnly", &InputField::readOnly)
        .Field("text", &InputField::startText)
        .Field("caretColor", &InputField::caretColor)
        .Field("selectionColor", &InputField::selectionColor);
    t.Register<FieldActions>("FieldActions")
        .RequiredField("field", &FieldActions::field)
        .Field("maskIcon", &FieldActions::maskIcon)
        .Field("clearButton", &FieldActions::clearButton)
        .Method("Clear", &FieldActions::Clear)
        .Method("ToggleMask", &FieldActions::ToggleMask);
    t.Register<ScrollRect>("ScrollRect")
        .RequiredField("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("verticalSnap", &ScrollRect::verticalSnap)
        .Field("verticalSnapOffset", &ScrollRect::verticalSnapOffset);

    t.Register<LayoutElement>("LayoutElement")
        .Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight);
    // The vertical and horizontal groups below add no fields, so a setting bound here serves both.
    t.Register<LayoutGroup>("LayoutGroup")
        .Field("padding", &LayoutGroup::padding)
        .Field("spacing", &LayoutGroup::spacing)
        .Field("childAlignment", &LayoutGroup::childAlignment)
        .Field("childControlWidth", &LayoutGroup::childControlWidth)
        .Field("childControlHeight", &LayoutGroup::childControlHeight)
        .Field("childForceExpandWidth", &LayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &LayoutGroup::childForceExpandHeight);
    t.Register<VerticalLayoutGroup>("VerticalLayoutGroup").Base<LayoutGroup>();
    t.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup").Base<LayoutGroup>();
    t.Register<ContentSizeFitter>("ContentSizeFitter")
        .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Field("verticalFit", &ContentSizeFitter::verticalFit);
}

}  // namespace engine
