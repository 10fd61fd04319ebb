-- An item's calculation through a host table that logs each access as the
-- host object does: properties read, the saving computed and written back.
local item = { Type = "T12", Watts = 40.0, Hours = 2500.0, Quantity = 6.0, Saving = 0.0 }
local function text(v)
  if math.type(v) == "float" and v == math.floor(v) then return string.format("%d", v) end
  return tostring(v)
end
local VORN = {}
function VORN.GetProperty(name)
  local v = item[name]
  if type(v) == "string" then
    print("VORN.GetProperty('" .. name .. "') => string: " .. v)
  else
    print("VORN.GetProperty('" .. name .. "') => double: " .. text(v))
  end
  return v
end
function VORN.SetProperty(name, value)
  item[name] = value + 0.0
  print("VORN.SetProperty('" .. name .. "', '" .. text(value) .. "') => success.")
end

Total = 0
for Pass_ = 1, 5000 do
  Pass = Pass_
  Watts = VORN.GetProperty("Watts")
  Hours = VORN.GetProperty("Hours")
  Quantity = VORN.GetProperty("Quantity")
  Kind = VORN.GetProperty("Type")
  if Kind == "T8" then
    Rate = 0.42
  elseif Kind == "T12" then
    Rate = 0.55
  else
    Rate = 0.8
  end
  Saving = math.floor(Watts * Quantity * Hours * Rate / 1000)
  VORN.SetProperty("Saving", Saving)
  VORN.SetProperty("Hours", Hours + 1)
  Total = Total + Saving
end
-- A Pascal for loop leaves its counter one past the last value.
Pass = Pass + 1
for _, name in ipairs({ "Pass", "Watts", "Hours", "Quantity", "Kind", "Rate", "Saving", "Total" }) do
  print(name .. " = " .. text(_G[name]))
end
