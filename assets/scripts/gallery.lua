-- The gallery: the bouquets the player made for customers, twelve to a page, each with its
-- date and the customer's rating: the row of ten stars the bouquet screen showed.
SetWindowName("gallery")

local kStarsScale = 0.55  -- the bouquet screen's 220 x 22 row of stars, 121 x 12 here

function SetBouqetPoise(slot, rating)
  EnableWindow("empty", false)
  local stars = math.max(0, math.min(10, math.floor(tonumber(rating) or 0)))
  SetBitmap("rating_" .. slot, Art("bunch_stars_" .. stars), kStarsScale)
end

local gallery = { name = "gallerywnd", x = 0, y = 0, w = 640, h = 480 }
for n = 1, 12 do
  local x = 40 + math.mod(n - 1, 4) * 142
  local y = 60 + math.floor((n - 1) / 4) * 112
  -- The bouquet's picture (103 x 89, as the bouquet screen takes it), its date and rating.
  table.insert(gallery, Window {
    name = "bouqet_" .. n, x = x, y = y, w = 130, h = 112,
    Bitmap { name = "icon_" .. n, image = Art("blank"), x = 13, y = 0, w = 103, h = 89 },
    Caption { name = "photo_txt_" .. n, label = "#", x = 0, y = 89, w = 130, h = 12, size = 11 },
    Bitmap { name = "rating_" .. n, image = Art("bunch_stars_0"), x = 5, y = 100, scale = kStarsScale, alpha = true },
  })
end
table.insert(gallery, DialogButton { name = "prev_btn", label = "gallery_prev", x = 40, y = 400 })
table.insert(gallery, DialogButton { name = "next_btn", label = "gallery_next", x = 430, y = 400 })

MakeDialog {
  Window {
    name = "gallerypanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "gallery_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    Caption { name = "empty", label = "gallery_empty", x = 0, y = 200, w = 640, h = 30, size = 18 },
    GGalleryWnd(gallery),
    DialogButton { name = "back", label = "button_back", x = 235, y = 400, close = true, default = true, cancel = true },
  },
}

SetCommand("prev_btn", function() CPP_LoadPrevPage() end)
SetCommand("next_btn", function() CPP_LoadNextPage() end)
