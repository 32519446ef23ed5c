-- The gallery: the bouquets the player made for customers, twelve to a page, each with its
-- date and the customer's rating in flowers.
SetWindowName("gallery")

function SetBouqetPoise(slot, rating)
  EnableWindow("empty", false)
  SetLabel("rating_" .. slot, string.rep("*", rating))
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
    Caption { name = "rating_" .. n, label = "#", x = 0, y = 100, w = 130, h = 12, size = 11 },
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
