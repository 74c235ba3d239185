#pragma once
// The toolkit's key names: colours, paths, cell data and archives. Each key's text is its own name,
// so colours are stored and archived under these texts; misspellings are kept, as stored files and
// other code use them.

// State colours of a role: normal, hover, active (pressed), disabled; the mouse-down background is the
// multi-button's own.
inline constexpr char kNRUIBackgroundColorNormal[] = "kNRUIBackgroundColorNormal";
inline constexpr char kNRUIBackgroundColorHover[] = "kNRUIBackgroundColorHover";
inline constexpr char kNRUIBackgroundColorActive[] = "kNRUIBackgroundColorActive";
inline constexpr char kNRUIBackgroundColorDisabled[] = "kNRUIBackgroundColorDisabled";
inline constexpr char kNRUIBackgroundColorMouseDown[] = "kNRUIBackgroundColorMouseDown";
inline constexpr char kNRUITextColorNormal[] = "kNRUITextColorNormal";
inline constexpr char kNRUITextColorHover[] = "kNRUITextColorHover";
inline constexpr char kNRUITextColorActive[] = "kNRUITextColorActive";
inline constexpr char kNRUITextColorDisabled[] = "kNRUITextColorDisabled";
inline constexpr char kNRUIFillColorNormal[] = "kNRUIFillColorNormal";
inline constexpr char kNRUIFillColorHover[] = "kNRUIFillColorHover";
inline constexpr char kNRUIFillColorActive[] = "kNRUIFillColorActive";
inline constexpr char kNRUIFillColorDisabled[] = "kNRUIFillColorDisabled";
inline constexpr char kNRUIStrokeColorNormal[] = "kNRUIStrokeColorNormal";
inline constexpr char kNRUIStrokeColorHover[] = "kNRUIStrokeColorHover";
inline constexpr char kNRUIStrokeColorActive[] = "kNRUIStrokeColorActive";
inline constexpr char kNRUIStrokeColorDisabled[] = "kNRUIStrokeColorDisabled";
inline constexpr char kNRUIHandleColorNormal[] = "kNRUIHandleColorNormal";
inline constexpr char kNRUIHandleColorHover[] = "kNRUIHandleColorHover";
inline constexpr char kNRUIHandleColorActive[] = "kNRUIHandleColorActive";
inline constexpr char kNRUIHandleColorDisabled[] = "kNRUIHandleColorDisabled";
inline constexpr char kNRUISecondaryStrokeColorNormal[] = "kNRUISecondaryStrokeColorNormal";
inline constexpr char kNRUISecondaryStrokeColorActive[] = "kNRUISecondaryStrokeColorActive";
inline constexpr char kNRUIHandleStrokeColorNormal[] = "kNRUIHandleStrokeColorNormal";

// Two-tone fills: the two ends of a fill gradient per state.
inline constexpr char kNRUIFillColorNormal01[] = "kNRUIFillColorNormal01";
inline constexpr char kNRUIFillColorNormal02[] = "kNRUIFillColorNormal02";
inline constexpr char kNRUIFillColorHover01[] = "kNRUIFillColorHover01";
inline constexpr char kNRUIFillColorHover02[] = "kNRUIFillColorHover02";
inline constexpr char kNRUIFillColorActive01[] = "kNRUIFillColorActive01";
inline constexpr char kNRUIFillColorActive02[] = "kNRUIFillColorActive02";
inline constexpr char kNRUIFillColorDisabled01[] = "kNRUIFillColorDisabled01";
inline constexpr char kNRUIFillColorDisabled02[] = "kNRUIFillColorDisabled02";

// Gradient ends per role and state.
inline constexpr char kNRUIBackgroundGradientColor01Normal[] = "kNRUIBackgroundGradientColor01Normal";
inline constexpr char kNRUIBackgroundGradientColor02Normal[] = "kNRUIBackgroundGradientColor02Normal";
inline constexpr char kNRUIBackgroundGradientColor01Active[] = "kNRUIBackgroundGradientColor01Active";
inline constexpr char kNRUIBackgroundGradientColor02Active[] = "kNRUIBackgroundGradientColor02Active";
inline constexpr char kNRUIFillGradientColor01Normal[] = "kNRUIFillGradientColor01Normal";
inline constexpr char kNRUIFillGradientColor01Hover[] = "kNRUIFillGradientColor01Hover";
inline constexpr char kNRUIFillGradientColor01Active[] = "kNRUIFillGradientColor01Active";
inline constexpr char kNRUIFillGradientColor01Disabled[] = "kNRUIFillGradientColor01Disabled";
inline constexpr char kNRUIFillGradientColor02Normal[] = "kNRUIFillGradientColor02Normal";
inline constexpr char kNRUIFillGradientColor02Hover[] = "kNRUIFillGradientColor02Hover";
inline constexpr char kNRUIFillGradientColor02Active[] = "kNRUIFillGradientColor02Active";
inline constexpr char kNRUIFillGradientColor02Disabled[] = "kNRUIFillGradientColor02Disabled";

// Single colours; the three button colours belong to the box's header button.
inline constexpr char kNRUIButtonNormalColor[] = "kNRUIButtonNormalColor";
inline constexpr char kNRUIButtonHoverColor[] = "kNRUIButtonHoverColor";
inline constexpr char kNRUIButtonActiveColor[] = "kNRUIButtonActiveColor";
inline constexpr char kNRUIIconColorNormal[] = "kNRUIIconColorNormal";
inline constexpr char kNRUITintColorActive[] = "kNRUITintColorActive";
inline constexpr char kNRUISeperatorColor[] = "kNRUISeperatorColor";
inline constexpr char kNRUIShadowColor[] = "kNRUIShadowColor";
inline constexpr char kNRUIInnerShadowColor[] = "kNRUIInnerShadowColor";
inline constexpr char kNRUIHighlightColor[] = "kNRUIHighlightColor";
inline constexpr char kNRUIHighlightColorSecondary[] = "kNRUIHighlightColorSecondary";

// Path keys of the drawn parts (bezierPathForKey); the rearranging marker is the list cell's reposition
// marker.
inline constexpr char kNRUIBackgroundPath[] = "kNRUIBackgroundPath";
inline constexpr char kNRUIBezelPath[] = "kNRUIBezelPath";
inline constexpr char kNRUIButtonPath[] = "kNRUIButtonPath";
inline constexpr char kNRUIColorPath[] = "kNRUIColorPath";
inline constexpr char kNRUIDividerPath[] = "kNRUIDividerPath";
inline constexpr char kNRUIFillPath[] = "kNRUIFillPath";
inline constexpr char kNRUIHandlePath[] = "kNRUIHandlePath";
inline constexpr char kNRUIHandleInsetPath[] = "kNRUIHandleInsetPath";
inline constexpr char kNRUIHandleStrokePath[] = "kNRUIHandleStrokePath";
inline constexpr char kNRUIHighlightPath[] = "kNRUIHighlightPath";
inline constexpr char kNRUIHighlightPathSecondary[] = "kNRUIHighlightPathSecondary";
inline constexpr char kNRUIIncomingConnectorPath[] = "kNRUIIncomingConnectorPath";
inline constexpr char kNRUIOutgoingConnectorPath[] = "kNRUIOutgoingConnectorPath";
inline constexpr char kNRUIInnerShadowPath[] = "kNRUIInnerShadowPath";
inline constexpr char kNRUISecondaryStrokePath[] = "kNRUISecondaryStrokePath";
inline constexpr char kNRUIStrokePath[] = "kNRUIStrokePath";
inline constexpr char kNRUIRearrangingMarker[] = "kNRUIRearrangingMarker";

// Keys of the dictionaries that list cells receive: a title, a colour, a list of titles.
inline constexpr char kNRUICellTitle[] = "kNRUICellTitle";
inline constexpr char kNRUICellColor[] = "kNRUICellColor";
inline constexpr char kNRUICellMultiTitles[] = "kNRUICellMultiTitles";

// Archive keys of the scroll view and its inner-shadow view.
inline constexpr char kNRUIBorderType[] = "kNRUIBorderType";
inline constexpr char kNRUIBrightness[] = "kNRUIBrightness";
inline constexpr char kNRUIInnerShadowBool[] = "kNRUIInnerShadowBool";
inline constexpr char kNRUIInnerShadowHeight[] = "kNRUIInnerShadowHeight";
inline constexpr char kNRUIInnerShadowOpacity[] = "kNRUIInnerShadowOpacity";
inline constexpr char kNRUIInnerShadowView[] = "kNRUIInnerShadowView";
inline constexpr char kNRUIShadowHeight[] = "kNRUIShadowHeight";
inline constexpr char kNRUIShadowOpacity[] = "kNRUIShadowOpacity";
