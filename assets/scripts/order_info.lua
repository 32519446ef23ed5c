-- Runs after each accepted order (orderItemParamsData). It closes at once: the orders bar
-- already shows the order, and a popup at every order would stop play.
SetWindowName("order_info")
PostMessage(CreateNamedMessage(kCloseWindow, "order_info"))
