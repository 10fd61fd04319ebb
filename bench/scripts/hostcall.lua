-- Host calls: a method of an object, called through its class table directly
-- (early) and looked up by name through a variable (late).
local BenchSample = {}
function BenchSample:Weigh(base, text) return base + #text end

local function Run()
  local t = 0
  for i = 1, 500000 do
    t = t + BenchSample.Weigh(BenchSample, i, "text")
  end
  local early = t
  local o = BenchSample
  t = 0
  for i = 1, 500000 do
    t = t + o:Weigh(i, "text")
  end
  return early, t
end

local early, late = Run()
print("Early = " .. early)
print("Late = " .. late)
