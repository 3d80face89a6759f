#include "app/LangText.h"

#include "app/QtText.h"

QString LangQ(WView key) {
    return Q(LangText(key));
}
