objs={["pot-1"]={pos_x=5;pos_y=7;upgrade={{seq=0;upg_lev=1;upg_on_lev=2;};};};}
