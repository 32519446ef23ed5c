a = os.exit()
