#include "notice/return_letter.h"

void postReturnLetter() {}
