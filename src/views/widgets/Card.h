#pragma once

#include "views/widgets/Surface.h"

class CardShadowEffect;

// Makes widget a card of the variant and radius: the surface painted behind its content, the stretched
// shadow around it, both restyled when the palette changes. Returns the shadow, which also fades the
// card.
CardShadowEffect* decorateAsCard(QWidget* widget, AppSurfaceVariant variant, qreal radius);
