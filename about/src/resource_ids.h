// Resources of the About window in Tessaly.dll (about.rc).
#pragma once

#define IDI_ABOUT 101
#define IDR_ABOUT_BANNER 201
#define IDR_ABOUT_LOGO 202
#define IDR_ABOUT_BOOKS 203
#define IDR_ABOUT_TITLE 204
#define IDR_ABOUT_CLOSE 205
#define IDR_ABOUT_BORDER_SIDE 206
#define IDR_ABOUT_BORDER_BOTTOM 207
